"""Model input, settings and clears: shape checks with their texts, the counts
the object keeps, refusals of the library."""
import numpy as np
import pytest

import VoranCorePython as V
from conftest import load


def test_nodes_counts_and_shapes(solver):
    solver.addNode([0.0, 0.0, 0.0])
    solver.addNode((1, 0, 0))
    assert solver.getNumNodes() == 2
    with pytest.raises(V.VoranError, match=r"^xyz must be shape \(3,\)$"):
        solver.addNode(np.zeros((1, 3)))
    solver.storeNodes(np.zeros((5, 3)))
    assert solver.getNumNodes() == 5
    with pytest.raises(V.VoranError, match=r"^xyz must be shape \(N, 3\)$"):
        solver.storeNodes(np.zeros((5, 2)))
    with pytest.raises(V.VoranError, match=r"error code 3\)$"):
        solver.storeNodes(np.array([[0.0, np.nan, 0.0]]))
    assert solver.getNumNodes() == 5  # a failing store leaves the count
    solver.storeNodes(np.zeros((0, 3)))
    assert solver.getNumNodes() == 0


def test_strided_and_column_major_input_is_read_as_its_values(solver):
    big = np.arange(24, dtype=float).reshape(8, 3)
    solver.storeNodes(big[::2])
    solver.addBodyPanel(V.PanelType.TRIA, np.array([0, 9, 1, 9, 2, 9])[::2], 4)
    assert solver.getNumPanels() == 1 and solver.getNumComponents() == 1
    solver.addBodyPanel(V.PanelType.TRIA, [0.0, 2.0, 3.0], 5)  # whole numbers of other types
    solver.addBodyPanel(V.PanelType.TRIA, np.array([1, 2, 3], np.uint64), 5)
    assert solver.getNumPanels() == 3 and solver.getNumComponents() == 2


# Indices are whole numbers within the 32-bit range, never wrapped (2**32 + 1
# is not 1) nor truncated (2.7 is not 2); a refusal adds nothing.
@pytest.mark.parametrize("call, message", [
    (lambda s: s.addBodyPanel(V.PanelType.TRIA, np.array([0, 2**32 + 1, 2], np.int64), 0),
     r"^nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 1 is 4294967297$"),
    (lambda s: s.addBodyPanel(V.PanelType.TRIA, [0.0, 2.7, 3.2], 0),
     r"^nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 1 is 2.7$"),
    (lambda s: s.addBodyPanel(V.PanelType.TRIA, [True, False, True], 0),
     r"^nodeIndices must hold whole numbers from -2147483648 to 2147483647: element 0 is a boolean"),
    (lambda s: s.getPlaneCut([0, 0, 0], [1, 0, 0], [0, 0, 1], V.FieldType.PRES, components=[17, 1.5]),
     r"^components must hold whole numbers from -2147483648 to 2147483647: element 1 is 1.5$"),
    (lambda s: s.getLiftDistributionCurve([0, 1, 0], 5, 0, [2**40]),
     r"^components must hold whole numbers from -2147483648 to 2147483647: element 0 is 1099511627776$"),
])
def test_indices_that_are_not_whole_32_bit_numbers_are_refused(solver, call, message):
    solver.storeNodes(np.eye(4, 3))
    with pytest.raises(V.VoranError, match=message):
        call(solver)
    assert solver.getNumPanels() == 0


@pytest.mark.parametrize("panel_type, indices, message", [
    (V.PanelType.QUAD, [0, 1, 2], r"^nodeIndices must hold 4 node indices for this panel type$"),
    (V.PanelType.TRIA, [0, 1, 2, 3], r"^nodeIndices must hold 3 node indices for this panel type$"),
    (7, [0, 1, 2], r"^nodeIndices must hold 4 node indices for this panel type$"),
    (V.PanelType.QUAD, [[0, 1], [2, 3]], r"^nodeIndices must be 1D array$"),
])
def test_panel_shape_refusals(solver, panel_type, indices, message):
    solver.storeNodes(np.eye(4, 3))
    with pytest.raises(V.VoranError, match=message):
        solver.addBodyPanel(panel_type, np.array(indices), 0)
    assert solver.getNumPanels() == 0


def test_panels_count_only_when_the_library_takes_them(solver):
    solver.storeNodes(np.eye(4, 3))
    with pytest.raises(V.VoranError, match=r"error code 5\)$"):
        solver.addBodyPanel(V.PanelType.TRIA, [0, 1, 9], 0)
    with pytest.raises(V.VoranError, match=r"error code 4\)$"):
        solver.addBodyPanel(7, [0, 1, 2, 3], 0)  # an unknown type reaches the library
    solver.addBodyPanel(V.PanelType.QUAD, [0, 1, 2, 3], 0)
    assert solver.getNumPanels() == 1


def test_settings_read_back_and_refusals(solver):
    checked = [
        ("setCollDepth", "getCollDepth", 0.01), ("setNeighboringAngle", "getNeighboringAngle", 1.0),
        ("setTimeStep", "getTimeStep", 0.002), ("setMach", "getMach", 0.3), ("setRefPressure", "getRefPressure", 9e4),
        ("setSpan", "getSpan", 12.0), ("setMac", "getMac", 1.5), ("setWakeAngle", "getWakeAngle", 0.4),
        ("setWakeLength", "getWakeLength", 25.0), ("setWakePropAngle", "getWakePropAngle", 0.3),
        ("setWakePropMinScaling", "getWakePropMinScaling", 0.4),
    ]
    for setter, getter, value in checked:
        getattr(solver, setter)(value)
        assert getattr(solver, getter)() == pytest.approx(value, rel=1e-7)
    solver.setWakePropagation(V.WakePropagation.LINEAR)
    assert solver.getWakePropagation() == 3
    solver.setWakePropagation(2)
    assert solver.getWakePropagation() == 2
    solver.setWakeDirection(V.WakeDirection.FREE_STREAM)
    solver.setTransientGeometry(V.TransientGeometry.FROZEN)
    assert (solver.getWakeDirection(), solver.getTransientGeometry()) == (1, 1)
    solver.setNumWakeRows(40)
    assert solver.getNumWakeRowsSteady() == 40
    for setter, bad in [("setMach", 1.5), ("setWakePropMinScaling", 2.0), ("setNumWakeRows", 0), ("setCurvature", 5)]:
        with pytest.raises(V.VoranError, match=r"\(error code \d+\)$"):
            getattr(solver, setter)(bad)
    # Unchecked setters never raise.
    solver.setCalculationRequests(V.CalculationRequest.FORC | V.CalculationRequest.TCOE)
    assert solver.getCalculationRequests() == 130
    solver.clearCalculationRequests()
    assert solver.getCalculationRequests() == 0
    for flag in ("WakeRequest", "WakeRelaxation", "TransientSteadyStart"):
        getattr(solver, "set" + flag)(False)
        assert getattr(solver, "get" + flag)() is False
    solver.setOrigin(1.0, 2.0, 3.0)
    o = solver.getOrigin()
    assert o.dtype == np.float64 and o.shape == (3,) and list(o) == [1.0, 2.0, 3.0]
    assert solver.getOrigin() is not o
    assert "(error code 6)" not in solver.getErrorDescription(6) and solver.getErrorDescription(6)


def test_cases(solver):
    assert solver.getCases().shape == (0, 3)
    solver.addCaseInAeroCs(50.0, 0.1, 0.0)
    solver.addCaseInBodyCs(1.0, 2.0, 3.0)
    c = solver.getCases()
    assert c.shape == (2, 3) and solver.getNumCases() == 2
    assert c[0] == pytest.approx([50 * np.cos(0.1), 0.0, 50 * np.sin(0.1)], rel=1e-6)
    assert list(c[1]) == [1.0, 2.0, 3.0]
    solver.clearCases()
    assert solver.getNumCases() == 0


def test_clears_reset_the_counts(solver, wing):
    load(solver, *wing)
    n, p = solver.getNumNodes(), solver.getNumPanels()
    solver.clearNodes()
    assert (solver.getNumNodes(), solver.getNumPanels()) == (0, p)
    load(solver, *wing)
    solver.clearPanels()
    assert (solver.getNumNodes(), solver.getNumPanels()) == (n, 0)
    with pytest.raises(V.VoranError, match=r"^velocities must be shape \(0, 3\)$"):
        solver.addPanelVelocities(np.zeros((1, 3)))
    solver.addPanelVelocities(np.zeros((0, 3)))
    solver.clear()
    assert (solver.getNumNodes(), solver.getNumPanels()) == (0, 0)
    solver.clearPlaneCuts()


def test_far_field_keeps_any_positive_value():
    # The coefficient is stored as given, at single precision (0.1 reads back
    # as 0.10000000149011612); only a value that is not a positive finite
    # number is refused.
    s = V.VORAN()
    s.setFarField(0.1)
    assert s.getFarField() == np.float32(0.1)
    with pytest.raises(V.VoranError, match="^Far-field coefficient must be a positive finite number"):
        s.setFarField(0.0)
    assert s.getFarField() == np.float32(0.1)
