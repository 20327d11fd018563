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
    # Each code of the library its own reason, the call named.
    (dict(speeds=np.array([2.0, 1.0])),
     r"^solveFlutterPk: the flutter solution needs at least one mode, and airspeeds that are finite, positive and "
     r"increasing \(error code 43\)$"),
    (dict(reducedFrequencies=np.array([0.0, 0.5, 0.5])), r"^solveFlutterPk: reduced frequencies missing, negative, "
     r"not finite or repeated, or a reference semichord that is not positive \(error code 41\)$"),
    (dict(refSemichord=0.0), r"^solveFlutterPk: reduced frequencies missing.*\(error code 41\)$"),
    (dict(mass=np.zeros((2, 2))), r"^solveFlutterPk: the flutter solution failed: a singular mass matrix, a value "
     r"that is not finite, or the eigenvalue solver found no roots \(error code 45\)$"),
    (dict(density=0.0), r"^solveFlutterPk: the air density must be positive and finite \(error code 12\)$"),
    (dict(mass=np.eye(201), stiffness=np.eye(201), forces=np.zeros((3, 201, 201), dtype=complex)),
     r"^solveFlutterPk: a count is above its limit: 201 modes \(at most 200\), 3 airspeeds \(at most 20000\), "
     r"3 reduced frequencies \(at most 1000\) \(error code 44\)$"),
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
    g = np.array([[-0.2, -0.1], [-0.1, 0.1], [0.1, 0.3], [-0.1, 0.5]])
    f = np.array([[5.0, 2.0], [5.5, 0.0], [6.0, 0.0], [6.5, 0.0]])
    points = V.findFlutterPoints(V_, g, f)
    # Mode 1's divergence on its real root (g 0.1, 0.3 at 20, 30; g V^2 linear in V^2).
    assert points == [(pytest.approx(np.sqrt(400.0 - 40.0 * 500.0 / 230.0)), 0.0, 1), (25.0, 5.75, 0)]
    assert V.findFlutterPoints(V_, -np.abs(g), f) == []
    with pytest.raises(V.VoranError, match=r"^speeds must be 1D, damping and frequencies shape \(numSpeeds, n\)$"):
        V.findFlutterPoints(V_.reshape(2, 2), g, f)
    with pytest.raises(V.VoranError, match=r"^frequencies must be shape \(4, 2\)$"):
        V.findFlutterPoints(V_, g, f[:3])
    with pytest.raises(V.VoranError, match=r"^damping must be shape \(4, 2\)$"):
        V.findFlutterPoints(V_, g[:3], f)
    with pytest.raises(V.VoranError, match=r"^findFlutterPoints: a count is above its limit: 201 modes \(at most 200\)"):
        V.findFlutterPoints(V_, np.zeros((4, 201)), np.zeros((4, 201)))


def _quasi_steady(Q):
    """Forces Q (n, n) at every reduced frequency: the p-k equation is then the
    plain eigenproblem p^2 M + K - q Q = 0, q = rho V^2 / 2, in closed form."""
    return np.array([0.0, 0.5]), np.array([Q, Q], dtype=complex)


def _closed_form(K, Q, v, rho=1.0):
    """Upper roots p of p^2 + K - q Q = 0 (M = I), one per eigenvalue."""
    lam = np.linalg.eigvals(K - 0.5 * rho * v * v * Q)
    p = np.sqrt(-lam.astype(complex))
    return np.where(p.imag < 0, -p, p)


@pytest.mark.parametrize("K", [np.diag([4.0, 4.0]), np.diag([4.0, 4.0 * (1 + 1e-6)]),
                               np.diag([9.0, 9.0, 9.0])], ids=["equal", "nearly equal", "triple"])
def test_repeated_frequencies_are_followed_mode_by_mode(K):
    # A symmetric structure has equal frequencies; each mode keeps its own
    # root and its own vector at every airspeed (once refused as a singular
    # problem, the second mode finding its root taken by the first).
    n = len(K)
    k, Q = _quasi_steady(np.zeros((n, n)))
    speeds = np.array([1.0, 2.0, 3.0])
    g, f, x = V.solveFlutterPk(np.eye(n), K, None, 0.0, k, Q, 1.0, 1.0, speeds)
    np.testing.assert_allclose(f, np.tile(np.sqrt(np.diag(K)) / (2 * np.pi), (3, 1)), rtol=1e-9)
    np.testing.assert_allclose(g, 0.0, atol=1e-9)
    for s in range(3):
        np.testing.assert_allclose(np.abs(x[s]), np.eye(n), atol=1e-6)


def test_repeated_frequencies_with_aerodynamic_coupling():
    # K = 4 I coupled by Q = [[0, 1], [-1, 0]]: p^2 = -(4 -+ i q), one root
    # damped and one unstable from the first airspeed on, at equal frequency.
    K, Qc = 4.0 * np.eye(2), np.array([[0.0, 1.0], [-1.0, 0.0]])
    k, Q = _quasi_steady(Qc)
    speeds = np.array([0.5, 1.0, 1.5, 2.0])
    g, f, _ = V.solveFlutterPk(np.eye(2), K, None, 0.0, k, Q, 1.0, 1.0, speeds)
    for s, v in enumerate(speeds):
        p = _closed_form(K, Qc, v)
        np.testing.assert_allclose(np.sort(g[s]), np.sort(2 * p.real / p.imag), rtol=1e-7, atol=1e-12)
        np.testing.assert_allclose(np.sort(f[s]), np.sort(p.imag / (2 * np.pi)), rtol=1e-9)


def test_crossing_frequencies_keep_their_modes():
    # Q = diag(-1, 1): mode 0 stiffens (4 + q), mode 1 softens (9 - q); the
    # frequencies cross at q = 2.5 (V = sqrt 5) and each mode keeps its own.
    K, Qc = np.diag([4.0, 9.0]), np.diag([-1.0, 1.0])
    k, Q = _quasi_steady(Qc)
    speeds = np.arange(1.0, 3.6, 0.25)
    g, f, x = V.solveFlutterPk(np.eye(2), K, None, 0.0, k, Q, 1.0, 1.0, speeds)
    q = 0.5 * speeds ** 2
    np.testing.assert_allclose(f[:, 0], np.sqrt(4 + q) / (2 * np.pi), rtol=1e-9)
    np.testing.assert_allclose(f[:, 1], np.sqrt(9 - q) / (2 * np.pi), rtol=1e-9)
    np.testing.assert_allclose(np.abs(x[:, 0, :]), [[1.0, 0.0]] * len(speeds), atol=1e-9)
    np.testing.assert_allclose(np.abs(x[:, 1, :]), [[0.0, 1.0]] * len(speeds), atol=1e-9)


def test_coalescing_frequencies_flutter_at_the_closed_form_speed():
    # K = diag(4, 9) with Q = [[0, 1], [-1, 0]]: lambda = 6.5 +- sqrt(6.25 - q^2);
    # the frequencies meet at q = 2.5, V = sqrt 5 = 2.2361, and one root turns
    # unstable there.
    K, Qc = np.diag([4.0, 9.0]), np.array([[0.0, 1.0], [-1.0, 0.0]])
    k, Q = _quasi_steady(Qc)
    speeds = np.array([1.0, 1.5, 2.0, 2.2, 2.25, 2.5, 3.0])
    g, f, _ = V.solveFlutterPk(np.eye(2), K, None, 0.0, k, Q, 1.0, 1.0, speeds)
    for s, v in enumerate(speeds):
        p = _closed_form(K, Qc, v)
        np.testing.assert_allclose(np.sort(g[s]), np.sort(2 * p.real / p.imag), rtol=1e-6, atol=1e-9)
        np.testing.assert_allclose(np.sort(f[s]), np.sort(p.imag / (2 * np.pi)), rtol=1e-6)
    points = V.findFlutterPoints(speeds, np.where(np.abs(g) < 1e-9, -1e-9, g), f)
    assert len(points) == 1
    assert 2.2 < points[0][0] < 2.25
