"""Model definition methods: solver codes become ZeltoError with the solver's
text, the binding's own array checks give their fixed messages, and a refused
call leaves the model as it was."""
import math

import numpy as np
import pytest

import ZeltoCorePython as zc
from conftest import E, I_UP, LENGTH, NU, RHO, SECTION, TIP, build_cantilever, cantilever_arrays


def raises_code(s, code, call, *args):
    """The call raises ZeltoError with the code's description, the solver's
    detail of this failure where it gives one (": ..."), then the code; the
    text is returned."""
    with pytest.raises(zc.ZeltoError) as info:
        call(*args)
    text = str(info.value)
    description, tail = s.getErrorDescription(code), f" (error code {code})"
    assert text.startswith(description) and text.endswith(tail)
    assert text == description + tail or text[len(description):].startswith(": ")
    return text


def tip_deflection(s):
    s.clearLoad()
    s.addForce(TIP, 2, 100.0)
    s.runLinearStatic()
    return s.getDisplacements()[TIP, 2]


# Every array parameter with an argument of the wrong shape gets its own fixed
# message; an argument NumPy cannot convert at all is a TypeError (for
# `rotation` and `weights`, which take any object, NumPy's own error).
BAD_ARRAY_CALLS = [
    ("addBeamProperty", (0, [0, 0, 1, 0, 1, 1]), zc.ZeltoError, r"coords must be shape \(N, 2\)"),
    ("addBeamProperty", (0, np.zeros((4, 3))), zc.ZeltoError, r"coords must be shape \(N, 2\)"),
    ("storeNodes", (np.zeros((5, 2)),), zc.ZeltoError, r"xyz must be shape \(N, 3\)"),
    ("storeNodes", (np.zeros(15),), zc.ZeltoError, r"xyz must be shape \(N, 3\)"),
    ("addTriaElement", (0, [0, 1, 2, 3]), zc.ZeltoError, r"nodeIndices must be shape \(3,\)"),
    ("addQuadElement", (0, [0, 1, 2]), zc.ZeltoError, r"nodeIndices must be shape \(4,\)"),
    ("addTetraElement", (0, [[0, 1], [2, 3]]), zc.ZeltoError, r"nodeIndices must be shape \(4,\)"),
    ("addHexaElement", (0, list(range(6))), zc.ZeltoError, r"nodeIndices must be shape \(8,\)"),
    ("addWedgeElement", (0, list(range(8))), zc.ZeltoError, r"nodeIndices must be shape \(6,\)"),
    ("addBeamElement", (0, [0, 1, 2], [0, 0]), zc.ZeltoError, r"nodeIndices must be shape \(2,\)"),
    ("addBeamElement", (0, [0, 1], [0, 0]), zc.ZeltoError, r"upVector must be shape \(3,\)"),
    ("addBeamElement", (0, 5, [0, 0, 1]), zc.ZeltoError, r"nodeIndices must be shape \(2,\)"),
    ("addMaterialOrientation", ([1, 0, 0], [0, 1]), zc.ZeltoError,
     r"axis1 and vectorInPlane12 must be shape \(3,\)"),
    ("addMaterialOrientation", (np.ones((1, 3)), [0, 1, 0]), zc.ZeltoError,
     r"axis1 and vectorInPlane12 must be shape \(3,\)"),
    ("addPointMassElement", (0, 0, np.eye(2)), zc.ZeltoError, r"rotation must be a 3x3 matrix"),
    ("addPointMassElement", (0, 0, 5.0), zc.ZeltoError, r"rotation must be a 3x3 matrix"),
    ("addRigidMpc", (0, [[1, 2]]), zc.ZeltoError, r"slaveNodes must be 1D array"),
    ("addAverageMpc", (0, [1, 2, 3], [1.0, 2.0]), zc.ZeltoError,
     r"weights must be 1D array with one value per slave node"),
    ("addAverageMpc", (0, [1, 2], [[1.0, 2.0]]), zc.ZeltoError,
     r"weights must be 1D array with one value per slave node"),
    # Indices must be whole numbers within the 32-bit range: never wrapped
    # (2**32 + 10 is not 10) nor truncated (8.9 is not 8).
    ("addBeamElement", (0, np.array([9, 2**32 + 10], np.int64), [0, 0, 1]), zc.ZeltoError,
     r"nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 1 is 4294967306"),
    ("addBeamElement", (0, [8.9, 9.7], [0, 0, 1]), zc.ZeltoError,
     r"nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 0 is 8.9"),
    ("addTriaElement", (0, [0, 1, math.nan]), zc.ZeltoError,
     r"nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 2 is nan"),
    ("addHexaElement", (0, [-2**31 - 1] + [0] * 7), zc.ZeltoError,
     r"nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 0 is -2147483649"),
    ("addQuadElement", (0, [True, False, True, False]), zc.ZeltoError,
     r"nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 0 is a boolean "
     r"\(an index array holds whole numbers, not a mask\)"),
    ("addRigidMpc", (0, [1, 2**70]), zc.ZeltoError,
     r"slaveNodes must hold whole numbers from -2147483648 to 2147483647: element 1 is 1180591620717411303424"),
    ("addAverageMpc", (0, np.array([1, 2**31], np.uint64), None), zc.ZeltoError,
     r"slaveNodes must hold whole numbers from -2147483648 to 2147483647: element 1 is 2147483648"),
    # NumPy cannot convert these.
    ("storeNodes", ("abc",), TypeError, None),
    ("storeNodes", ([[0, 0, 0], [1, 2]],), TypeError, None),
    ("addTriaElement", (0, ["a", "b", "c"]), TypeError, None),
    ("addRigidMpc", (0, object()), TypeError, None),
    ("addBeamProperty", (0, {"x": 1}), TypeError, None),
    ("addPointMassElement", (0, 0, "abc"), ValueError, "could not convert"),
    ("addPointMassElement", (0, 0, object()), TypeError, None),
    ("addAverageMpc", (0, [1, 2], "abc"), ValueError, "could not convert"),
]


def test_refused_arrays_leave_the_model_unchanged(solver):
    s = build_cantilever(solver)
    reference = tip_deflection(s)
    nodes, elements = s.getNumNodes(), s.getNumElements()
    for name, args, error, message in BAD_ARRAY_CALLS:
        with pytest.raises(error, match=message) as info:
            getattr(s, name)(*args)
        if error is zc.ZeltoError:
            assert str(info.value) == message.replace("\\", ""), name
        assert (s.getNumNodes(), s.getNumElements()) == (nodes, elements), name
    assert s.addMaterialOrientation([1, 0, 0], [0, 1, 0]) == 0  # no orientation was added
    assert tip_deflection(s) == reference  # nor anything else the analysis sees


def test_array_layouts_give_the_same_model(solver):
    """Lists, other dtypes, Fortran order, transposed and strided views are all
    read by their logical layout."""
    s = build_cantilever(solver)
    reference = tip_deflection(s)
    from conftest import cantilever_arrays
    xyz, pairs = cantilever_arrays()
    padded = np.zeros((xyz.shape[0], 7))
    padded[:, ::3] = xyz  # a view with a column stride of 3 doubles
    strided_pairs = np.repeat(pairs, 2, axis=1)[:, ::2]
    for nodes, elements in [(xyz.tolist(), pairs.tolist()),
                            (xyz.astype(np.float32), pairs.astype(np.int64)),
                            (np.asfortranarray(xyz), np.asfortranarray(pairs)),
                            (xyz.T.copy().T, pairs.T.copy().T),
                            (padded[:, ::3], strided_pairs),
                            (xyz.astype(np.int64), pairs.astype(np.float64))]:
        other = build_cantilever(zc.ZELTO(), nodes, elements)
        assert tip_deflection(other) == reference


def test_materials(solver):
    s = solver
    assert s.addMaterial(70000.0, 0.3, 2.7e-9) == 0
    raises_code(s, 1, s.addMaterial, 0.0, 0.3, 2.7e-9)
    raises_code(s, 2, s.addMaterial, 70000.0, 0.6, 2.7e-9)
    raises_code(s, 3, s.addMaterial, 70000.0, 0.6, 0.0)  # the density is checked before nu
    assert s.updateMaterial(0, 71000.0, 0.33, 2.8e-9) is None
    raises_code(s, 5, s.updateMaterial, 1, 71000.0, 0.33, 2.8e-9)
    ortho = (140e3, 10e3, 10e3, 0.3, 0.3, 0.4, 5e3, 5e3, 3.6e3, 1.6e-9)
    assert s.addOrthotropicMaterial(*ortho) == 1  # after the isotropic material 0
    raises_code(s, 63, s.addOrthotropicMaterial, *((0.0,) + ortho[1:]))
    raises_code(s, 3, s.addOrthotropicMaterial, *(ortho[:-1] + (-1.0,)))
    assert s.updateOrthotropicMaterial(0, *ortho) is None
    raises_code(s, 5, s.updateOrthotropicMaterial, 7, *ortho)


def test_creation_calls_return_the_new_index(solver):
    """Materials count together, properties of all kinds together; a refused
    call takes no index, and clearing a list numbers it from 0 again."""
    s = solver
    assert s.addMaterial(E, NU, RHO) == 0
    raises_code(s, 1, s.addMaterial, 0.0, 0.3, 1.0)
    assert s.addOrthotropicMaterial(140e3, 10e3, 10e3, 0.3, 0.3, 0.4, 5e3, 5e3, 3.6e3, 1.6e-9) == 1
    assert s.addMaterial(70000.0, 0.33, 2.7e-9) == 2
    assert [s.addSolidProperty(0), s.addBeamProperty(0, SECTION), s.addShellProperty(1, 2.0),
            s.addPointMassProperty(1.0)] == [0, 1, 2, 3]
    raises_code(s, 18, s.addShellProperty, 0, 0.0)
    assert s.addShellProperty(0, 1.0) == 4
    s.clearMaterials()
    s.clearProperties()
    assert (s.addMaterial(E, NU, RHO), s.addShellProperty(0, 1.0)) == (0, 0)
    s.addMaterial(E, NU, RHO)
    s.clear()
    assert (s.addMaterial(E, NU, RHO), s.addBeamProperty(0, SECTION)) == (0, 0)


def test_a_returned_material_index_builds_in_that_material():
    """Steel first, then aluminium: the bar built with the index that
    addMaterial returned for aluminium bends as an aluminium bar does
    (Euler-Bernoulli tip deflection P L^3 / (3 E I) plus shear, within 0.5 %)."""
    s = zc.ZELTO()
    s.addMaterial(E, NU, RHO)
    alu = s.addMaterial(70000.0, 0.33, 2.7e-9)
    prop = s.addBeamProperty(alu, SECTION)
    xyz, pairs = cantilever_arrays()
    s.storeNodes(xyz)
    for pair in pairs:
        s.addBeamElement(prop, pair, [0.0, 0.0, 1.0])
    for dof in range(6):
        s.addConstraint(0, dof)
    expected = 100.0 * LENGTH**3 / (3.0 * 70000.0 * I_UP)
    assert tip_deflection(s) == pytest.approx(expected, rel=5e-3)


# Failures found by a run name the item and the real cause.
RUN_TIME_FAILURES = [
    ("a node index beyond the nodes", lambda s: s.addBeamElement(0, [TIP, 99], [0.0, 0.0, 1.0]), 26,
     "Referenced non-existing node: element 10 (numbered from zero) refers to a node that does not exist"),
    ("a coordinate that is not a number", lambda s: s.addNode(math.nan, 0.0, 0.0) or
     s.addBeamElement(0, [TIP, TIP + 1], [0.0, 0.0, 1.0]), 69,
     "element 10 (numbered from zero) uses node 11, whose coordinates are not all finite numbers"),
]


@pytest.mark.parametrize("name, spoil, code, detail", RUN_TIME_FAILURES, ids=[f[0] for f in RUN_TIME_FAILURES])
def test_run_time_failures_name_the_item_and_the_cause(cantilever, name, spoil, code, detail):
    s = cantilever
    spoil(s)
    s.addForce(TIP, 2, 100.0)
    assert detail in raises_code(s, code, s.runLinearStatic)


def test_a_transient_without_a_step_size_says_so(cantilever):
    s = cantilever
    s.addForce(TIP, 2, 100.0)
    text = raises_code(s, 51, s.runTransientResponseStep)
    assert "has no time step (0 s, never set): call setStepSize" in text


def test_callback_sees_the_error_before_the_exception(solver):
    seen = []
    solver.setCallback(lambda kind, text, newLine: seen.append((kind, text, newLine)))
    with pytest.raises(zc.ZeltoError):
        solver.addMaterial(0.0, 0.3, 1.0)
    assert len(seen) == 1 and seen[0][0] == "error" and seen[0][2] is True
    assert seen[0][1].startswith("Zero or negative Young's modulus")


@pytest.fixture
def mixed(solver):
    """A hexahedron (element 0), a beam (element 1) and a quad shell (element 2)."""
    s = solver
    s.addMaterial(70000.0, 0.3, 2.7e-9)
    s.addSolidProperty(0)
    s.addBeamProperty(0, [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]])
    s.addShellProperty(0, 1.0)
    cube = [[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 1)]
    s.storeNodes(np.array(cube, dtype=float) + [[0, 0, 0]])
    s.addHexaElement(0, [0, 1, 3, 2, 4, 5, 7, 6])
    s.addBeamElement(1, [0, 1], [0, 0, 1])
    s.addQuadElement(2, [0, 1, 3, 2])
    return s


def test_orientations_and_element_axes(mixed):
    s = mixed
    assert s.addMaterialOrientation([1, 0, 0], [0, 1, 0]) == 0
    assert s.addMaterialOrientation(np.array([0.0, 0, 1]), (1, 0, 0)) == 1
    raises_code(s, 64, s.addMaterialOrientation, [1, 0, 0], [2, 0, 0])
    assert s.addMaterialOrientation([0, 1, 0], [0, 0, 1]) == 2
    s.clearMaterialOrientations()
    assert s.addMaterialOrientation([1, 0, 0], [0, 1, 0]) == 0
    raises_code(s, 64, s.setElementMaterialOrientation, 1, 0)  # a beam takes none
    assert s.setElementMaterialOrientation(1, -1) is None
    s.setElementMaterialOrientation(0, 0)
    s.setElementMaterialOrientation(2, 0)
    raises_code(s, 25, s.setElementMaterialOrientation, 3, 0)
    s.setElementMaterialAngle(0, 0.0)
    raises_code(s, 66, s.setElementMaterialAngle, 0, 10.0)
    s.setElementMaterialAngle(2, 30.0)
    s.setElementMaterialAngle(1, 15.0)
    for element in range(3):
        raises_code(s, 66, s.setElementMaterialAngle, element, math.nan)


def test_properties(mixed):
    s = mixed
    raises_code(s, 6, s.addBeamProperty, 0, [[0, 0], [1, 0]])
    with pytest.raises(zc.ZeltoError) as negative:
        s.addPointMassProperty(-1.0)
    assert str(negative.value) == "Negative point mass"
    assert s.addPointMassProperty(2.0) == 3  # after the solid, beam and shell properties
    assert s.addPointMassProperty(mass=1.0, Izz=3.0) == 4
    raises_code(s, 18, s.addShellProperty, 0, 0.0)
    assert s.updateShellProperty(2, 0, 2.0) == 0
    raises_code(s, 19, s.updateShellProperty, 0, 0, 2.0)  # property 0 is a solid property
    raises_code(s, 18, s.updateShellProperty, 2, 0, -1.0)
    assert s.updateSolidProperty(0, 0) == 0
    raises_code(s, 19, s.updateSolidProperty, 2, 0)


def test_node_and_element_counts(solver):
    s = solver
    s.storeNodes(np.zeros((5, 3)))
    assert s.getNumNodes() == 5
    s.addNode(1.0, 2.0, 3.0)
    assert s.getNumNodes() == 6
    s.allocateNodes(100)
    assert s.getNumNodes() == 6
    s.storeNodes(np.zeros((0, 3)))
    assert s.getNumNodes() == 0
    s.addTriaElement(0, [0.0, 1.0, 2.0])  # floats are cast to int32
    s.addPointMassElement(0, 0)
    s.addPointMassElement(0, 0, None)
    s.addPointMassElement(0, 0, np.eye(3))
    s.addPointMassElement(0, 0, list(range(9)))
    s.addPointMassElement(0, 0, np.ones((1, 9)))
    assert s.getNumElements() == 6


def test_constraints(solver):
    s = solver
    build_cantilever(s)
    raises_code(s, 27, s.addConstraint, 1, 6)
    raises_code(s, 27, s.addConstraint, 1, -1)
    assert s.addConstraint(10**6, 0) == 0
    s.addForce(TIP, 2, 100.0)
    raises_code(s, 33, s.runLinearStatic)
