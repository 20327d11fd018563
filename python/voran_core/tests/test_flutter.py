"""The flutter functions: shapes and their texts, the library's codes as
texts, conversions, and flutter points from hand-made curves."""
import numpy as np
import pytest

import VoranCorePython as V

M = np.eye(2)
K = np.diag([4.0, 9.0])
k = np.array([0.0, 0.5, 1.0])
Q = np.zeros((3, 2, 2), dtype=complex)
speeds = np.array([1.0, 2.0, 3.0])


def test_without_air_the_structure_itself():
    g, f, x = V.solveFlutterPk(M, K, None, 0.02, k, Q, 0.5, 1.2, speeds)
    np.testing.assert_allclose(2 * np.pi * f, [[2.0, 3.0]] * 3, rtol=1e-3)
    np.testing.assert_allclose(g, -0.02, rtol=0.01)
    np.testing.assert_allclose(np.abs(x[:, 0, 0]), 1.0)
    # Real forces are converted to complex with zero imaginary parts.
    g2, f2, _ = V.solveFlutterPk(M, K, None, 0.02, k, Q.real, 0.5, 1.2, speeds)
    np.testing.assert_array_equal(g2, g)


@pytest.mark.parametrize("args, message", [
    (dict(mass=np.ones((2, 3))), r"^mass must be shape \(2, 2\)$"),
    (dict(mass=np.ones(2)), r"^mass must be shape \(0, 0\)$"),
    (dict(stiffness=np.eye(3)), r"^stiffness must be shape \(2, 2\)$"),
    (dict(damping=np.eye(3)), r"^damping must be shape \(2, 2\)$"),
    (dict(reducedFrequencies=np.zeros((3, 1))), r"^reducedFrequencies must be 1D array$"),
    (dict(forces=np.zeros((3, 2, 3), dtype=complex)), r"^forces must be shape \(3, 2, 2\)$"),
    (dict(speeds=np.ones((2, 2))), r"^speeds must be 1D array$"),
    (dict(speeds=np.array([2.0, 1.0])), r"^The flutter solution needs modes, and airspeeds that are positive and increasing$"),
    (dict(reducedFrequencies=np.array([0.0, 0.5, 0.5])), r"^Reduced frequencies missing, negative or repeated, or reference semichord not positive$"),
    (dict(refSemichord=0.0), r"^Reduced frequencies missing"),
    (dict(mass=np.zeros((2, 2))), r"^The flutter solution failed: singular mass matrix or eigenvalue solver problem \(error code 45\)$"),
])
def test_refusals(args, message):
    call = dict(mass=M, stiffness=K, damping=None, structuralDamping=0.0, reducedFrequencies=k, forces=Q,
                refSemichord=0.5, density=1.2, speeds=speeds)
    call.update(args)
    with pytest.raises(V.VoranError, match=message):
        V.solveFlutterPk(**call)


def test_damping_that_numpy_cannot_read():
    with pytest.raises(ValueError):
        V.solveFlutterPk(M, K, "not numbers", 0.0, k, Q, 0.5, 1.2, speeds)


def test_flutter_points_from_hand_made_curves():
    V_ = np.array([10.0, 20.0, 30.0, 40.0])
    g = np.array([[-0.2, -0.1], [-0.1, 0.1], [0.1, 0.2], [-0.1, 0.3]])
    f = np.array([[5.0, 2.0], [5.5, 0.0], [6.0, 0.0], [6.5, 0.0]])
    points = V.findFlutterPoints(V_, g, f)
    assert points == [(15.0, 0.0, 1), (25.0, 5.75, 0)]
    assert V.findFlutterPoints(V_, -np.abs(g), f) == []
    with pytest.raises(V.VoranError, match=r"^speeds must be 1D, damping and frequencies shape \(numSpeeds, n\)$"):
        V.findFlutterPoints(V_.reshape(2, 2), g, f)
    with pytest.raises(V.VoranError, match=r"^frequencies must be shape \(4, 2\)$"):
        V.findFlutterPoints(V_, g, f[:3])
    with pytest.raises(V.VoranError, match=r"^damping must be shape \(4, 2\)$"):
        V.findFlutterPoints(V_, g[:3], f)
