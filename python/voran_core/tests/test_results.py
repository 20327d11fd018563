"""A wing through the module: steady results equal those of the same model
through the C++ interface, and the result methods' layouts and checks."""
import os
import subprocess

import numpy as np
import pytest

import VoranCorePython as V
from conftest import load, thin_wing


def reference(nodes, quads, cases, requests, area, span):
    """The same model run by the C++ program beside the tests."""
    lines = ["nodes %d" % len(nodes)] + ["%r %r %r" % tuple(x) for x in nodes]
    lines += ["panels %d" % len(quads)] + ["0 %d %d %d %d 0" % tuple(q) for q in quads]
    lines += ["case %r %r %r" % tuple(c) for c in cases] + ["requests %d" % requests]
    lines += ["area %r" % area, "span %r" % span]
    out = subprocess.run([os.environ["VORAN_WING_REFERENCE"]], input="\n".join(lines), capture_output=True,
                         text=True, check=True).stdout
    result = {}
    for line in out.splitlines():
        name, *values = line.split()
        result.setdefault(name, []).append(np.array(values, dtype=np.float64).astype(np.float32))
    return result


def test_steady_forces_equal_the_cpp_results():
    nodes, quads = thin_wing(span=8.0, n_chord=6, n_span=12)
    cases = [(30.0, 0.0, 1.5), (30.0, 1.0, 3.0)]
    requests = int(V.CalculationRequest.COEF | V.CalculationRequest.FORC | V.CalculationRequest.TCOE)
    s = V.VORAN()
    load(s, nodes, quads)
    for c in cases:
        s.addCaseInBodyCs(*c)
    s.setCalculationRequests(requests)
    s.setArea(8.0)
    s.setSpan(8.0)
    s.runSteadyStateAnalysis()
    ref = reference(nodes, quads, cases, requests, 8.0, 8.0)
    getters = {"aeroForce": s.getAeroForce, "bodyForce": s.getBodyForce, "moment": s.getMoment,
               "aeroForceCoef": s.getAeroForceCoef, "bodyForceCoef": s.getBodyForceCoef,
               "momentCoef": s.getMomentCoef, "trefftzForceCoef": s.getTrefftzForceCoef}
    for name, get in getters.items():
        for c in range(len(cases)):
            values = np.array([get(c, d) for d in range(3)], dtype=np.float32)
            np.testing.assert_array_equal(values, ref[name][c], err_msg=name)
    dblt = s.getFieldResult(V.FieldType.DBLT)
    assert dblt.shape == (2, len(quads))
    np.testing.assert_array_equal(dblt.T.reshape(-1).astype(np.float32), ref["DBLT"][0])
    assert s.getAeroForceCoef(1, 2) > 0.1  # it lifts


def test_field_layouts_and_missing_fields(wing_solver, wing):
    s = wing_solver
    s.addCaseInAeroCs(20.0, np.radians(5.0), 0.0)  # twice the speed
    s.setCalculationRequests(V.CalculationRequest.PMAN)
    s.runSteadyStateAnalysis()
    P = len(wing[1])
    dblt, vmag = s.getFieldResult(V.FieldType.DBLT), s.getFieldResult(V.FieldType.VMAG)
    assert dblt.shape == vmag.shape == (2, P)
    np.testing.assert_allclose(dblt[1], 2 * dblt[0], rtol=1e-5, atol=1e-7)
    np.testing.assert_allclose(vmag[1], 2 * vmag[0], rtol=1e-5)
    assert s.getFieldResult(V.FieldType.PRES) is None  # not requested
    assert s.getFieldResult(V.FieldType.PUNS) is None  # transient only
    for bad in (12, -1):
        with pytest.raises(V.VoranError, match=r"^field must be one of FieldType$"):
            s.getFieldResult(bad)
    s.addCaseInAeroCs(5.0, 0.0, 0.0)  # a case more: the last solution keeps its shape
    assert s.getNumCases() == 3 and s.getFieldResult(V.FieldType.VMAG).shape == (2, P)
    s.clearCases()
    assert s.getFieldResult(V.FieldType.VMAG).shape == (2, P)


def test_force_family_checks_its_indices(wing_solver):
    s = wing_solver
    s.addCaseInAeroCs(10.0, 0.0, 0.0)
    s.addCaseInAeroCs(10.0, 0.1, 0.0)
    s.setCalculationRequests(V.CalculationRequest.FORC | V.CalculationRequest.COEF)
    s.runSteadyStateAnalysis()
    with pytest.raises(IndexError, match=r"^no case 3 \(3 cases\)$"):
        s.getAeroForce(3, 0)
    for d in (3, -1):
        with pytest.raises(IndexError, match=r"^no direction %d \(0, 1 or 2\)$" % d):
            s.getAeroForceCoef(0, d)
    with pytest.raises(IndexError, match=r"^no component of ID 4 \(the IDs given to addBodyPanel; -1 for all\)$"):
        s.getMoment(0, 1, 4)
    with pytest.raises(IndexError, match=r"^no case 5 \(3 cases\)$"):
        s.getMoment(5, 9, 99)  # the case is checked first
    assert s.getBodyForce(0, 2, -7) == s.getBodyForce(0, 2, 0)  # any negative component: all


LOADS = [("getAeroForce", "FORC"), ("getBodyForce", "FORC"), ("getMoment", "FORC"), ("getAeroForceCoef", "COEF"),
         ("getBodyForceCoef", "COEF"), ("getMomentCoef", "COEF"), ("getTrefftzForce", "TFOR"),
         ("getTrefftzForceCoef", "TCOE")]


@pytest.mark.parametrize("name, request_name", LOADS)
def test_a_load_that_was_not_calculated_raises(wing_solver, name, request_name):
    """Before any run, after one that did not request it, and after the model
    changed: never a 0.0 that reads as a result."""
    s = wing_solver
    get = getattr(s, name)
    with pytest.raises(V.VoranError, match=r"^%s: no steady results are held .*\(error code 33\)$" % name):
        get(0, 2)
    others = sum(int(getattr(V.CalculationRequest, r)) for r in {r for _, r in LOADS} - {request_name})
    s.setCalculationRequests(others)
    s.runSteadyStateAnalysis()
    with pytest.raises(V.VoranError, match=r"^%s: the last run did not calculate it: add CalculationRequest\.%s "
                       r"with setCalculationRequests\(\) and run again \(error code 48\)$" % (name, request_name)):
        get(0, 2)
    s.setCalculationRequests(int(getattr(V.CalculationRequest, request_name)))
    s.runSteadyStateAnalysis()
    assert get(0, 1 if "Moment" in name else 2) != 0.0  # pitching moment and lift
    s.addCaseInAeroCs(10.0, 0.1, 0.0)
    with pytest.raises(IndexError, match=r"^%s: case 1 was not solved by the last run" % name):
        get(1, 2)
    s.clearPanels()
    with pytest.raises(V.VoranError, match=r"^%s: no steady results are held" % name):
        get(0, 2)


def test_lift_is_direction_2_of_the_aero_coefficients(wing_solver):
    """A flat wing at 5 degrees: direction 2 of the aero axes is lift (positive,
    normal to the free stream), direction 0 drag (small), 1 side force (none)."""
    s = wing_solver
    s.setCalculationRequests(V.CalculationRequest.COEF)
    s.setArea(6.0)
    s.runSteadyStateAnalysis()
    drag, side, lift = (s.getAeroForceCoef(0, d) for d in range(3))
    assert lift > 0.2 and abs(side) < 1e-4 * lift and abs(drag) < 0.1 * lift


@pytest.mark.parametrize("call", [lambda s: s.addCaseInAeroCs(10.0, float("nan"), 0.0),
                                  lambda s: s.addCaseInAeroCs(float("inf"), 0.0, 0.0),
                                  lambda s: s.addCaseInBodyCs(10.0, 0.0, float("nan"))])
def test_a_flow_case_that_is_not_finite_raises_and_later_cases_keep_their_index(wing_solver, call):
    s = wing_solver
    with pytest.raises(V.VoranError, match=r"^addCaseIn(Aero|Body)Cs: A flow case .* \(error code 27\)$"):
        call(s)
    s.addCaseInAeroCs(10.0, 0.2, 0.0)
    assert s.getNumCases() == 2
    np.testing.assert_allclose(s.getCases()[1], [10 * np.cos(0.2), 0.0, 10 * np.sin(0.2)], rtol=1e-6)


@pytest.mark.parametrize("xyz", [(float("nan"), 0.0, 0.0), (0.0, float("inf"), 0.0), (0.0, 0.0, 1e39)])
def test_an_origin_that_is_not_finite_raises_and_keeps_the_last(solver, xyz):
    solver.setOrigin(1.0, 2.0, 3.0)
    with pytest.raises(V.VoranError, match=r"^setOrigin: [xyz] is (nan|inf|1e\+39), give a finite coordinate"):
        solver.setOrigin(*xyz)
    np.testing.assert_array_equal(solver.getOrigin(), [1.0, 2.0, 3.0])


def test_wake_plane_cut_and_distributions(wing_solver, wing):
    s = wing_solver
    s.setNumWakeRows(5)
    s.setCalculationRequests(V.CalculationRequest.FORC | V.CalculationRequest.PRES)
    s.runSteadyStateAnalysis()
    assert s.getNumWakePanels() == 8 * 5 and s.getWakeNodes().shape == (9 * 6, 3)
    nodes, panels = s.getWakePanelInfo(0)
    assert nodes.dtype == np.int32 and len(nodes) == 4
    assert sorted(panels)[0] == -1 and sorted(panels)[1] >= 0  # a sheet: one panel at the trailing edge
    assert s.getWakePanelScaling(0) == 1.0
    assert s.getWakePanelStrength(0) == s.getWakePanelStrength(0, 0) != 0.0
    with pytest.raises(V.VoranError, match=r"error code 34\)$"):
        s.getWakePanelStrength(40)
    curves = s.getPlaneCut([0.0, 0.3, 0.0], [1, 0, 0], [0, 0, 1], V.FieldType.PRES)
    assert len(curves) == 1 and list(curves[0]) == ["points", "values", "closed"]
    assert curves[0]["points"].shape == (5, 3) and curves[0]["closed"] is False
    assert s.getPlaneCut([0, 0, 5.0], [1, 0, 0], [0, 1, 0], V.FieldType.PRES) == []
    assert s.getPlaneCut([0, 0.3, 0], [1, 0, 0], [0, 0, 1], V.FieldType.PRES, components=[17]) == []
    with pytest.raises(V.VoranError, match=r"^dirV must be shape \(3,\)$"):
        s.getPlaneCut([0, 0, 0], [1, 0, 0], [0, 1], V.FieldType.PRES)
    span, lift = s.getLiftDistributionCurve([0, 1, 0], 21)
    assert span.shape == lift.shape == (21,) and span[0] == pytest.approx(-3.0)
    assert np.trapz(lift, span) == pytest.approx(s.getAeroForce(0, 2), rel=0.03)
    span, fz = s.getForceDistributionCurve([0, 1, 0], [0, 0, 1], 11, 0, [0])
    assert np.trapz(fz, span) == pytest.approx(s.getBodyForce(0, 2), rel=0.05)
    with pytest.raises(V.VoranError, match=r"^numPoints must be at least 2$"):
        s.getForceDistributionCurve([0, 1, 0], [0, 0, 1], 1)
    with pytest.raises(TypeError):
        s.getLiftDistributionCurve([0, 1, 0], 5, 0, 17)  # components must be iterable


def test_added_mass_of_a_sphere():
    s = V.VORAN()
    n_theta, n_phi = 12, 24
    theta = np.pi * np.arange(1, n_theta) / n_theta
    phi = 2 * np.pi * np.arange(n_phi) / n_phi
    nodes = [[-1.0, 0.0, 0.0]] + [[-np.cos(t), np.sin(t) * np.cos(f), np.sin(t) * np.sin(f)]
                                   for t in theta for f in phi] + [[1.0, 0.0, 0.0]]
    ring = lambda i, j: 1 + (i - 1) * n_phi + j % n_phi
    s.storeNodes(np.array(nodes))
    for j in range(n_phi):
        s.addBodyPanel(V.PanelType.TRIA, [0, ring(1, j + 1), ring(1, j)], 0)
    for i in range(1, n_theta - 1):
        for j in range(n_phi):
            s.addBodyPanel(V.PanelType.QUAD, [ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)], 0)
    for j in range(n_phi):
        s.addBodyPanel(V.PanelType.TRIA, [len(nodes) - 1, ring(n_theta - 1, j), ring(n_theta - 1, j + 1)], 0)
    with pytest.raises(V.VoranError, match=r"^No added mass results: run runAddedMassAnalysis\(\) first$"):
        s.getAddedMassPressure()
    s.runAddedMassAnalysis()
    k = s.getAddedMassCoefficients()
    assert k.shape == (6,) and k[:3] == pytest.approx([0.5] * 3, abs=0.02)  # Lamb: 1/2
    M = s.getAddedMass()
    assert M.shape == (6, 6) and M[0, 0] == pytest.approx(0.5 * s.getDensity() * s.getDisplacedVolume(), rel=0.03)
    # About another point P the matrix is the rigid-body transfer of the one
    # about the centre of volume C: a motion (v_P, w) moves C at
    # v_P + w x (C - P), so M_P = T^T M T with T = [[I, -[C - P]x], [0, I]].
    C = np.array(s.getCenterOfVolume())
    for point in ([1.0, 0.0, 0.0], [0.3, -0.7, 0.2]):
        d = C - np.array(point)
        T = np.eye(6)
        T[:3, 3:] = -np.array([[0.0, -d[2], d[1]], [d[2], 0.0, -d[0]], [-d[1], d[0], 0.0]])
        M_P = s.getAddedMass(point, 0)
        np.testing.assert_allclose(M_P, T.T @ M @ T, rtol=0, atol=1e-6 * np.abs(M_P).max())
    assert s.getAddedMass([1, 0, 0], 0)[4, 4] > M[4, 4]  # rotations about a point off the centre
    with pytest.raises(V.VoranError, match=r"^point must be shape \(3,\)$"):
        s.getAddedMass([1, 0])
    p = s.getAddedMassPressure()
    assert p.shape == (6, s.getNumPanels())
    assert s.getCenterOfVolume() == pytest.approx([0, 0, 0], abs=1e-6)
    s.addBodyPanel(V.PanelType.TRIA, [0, 1, 2], 1)  # the panels changed: no pressures to read
    with pytest.raises(V.VoranError, match=r"^No added mass results"):
        s.getAddedMassPressure()


def test_trefftz_forces_do_not_depend_on_the_node_numbering():
    """A wing whose nodes are numbered outward from the centre on both halves
    (as a half and its mirror copy are) has the induced drag and lift of the
    same wing numbered from one tip to the other: the trailing-edge traces
    meet head to head at the centre, and the wake's circulation still runs
    on across it."""
    nodes, quads = thin_wing(span=8.0, n_chord=4, n_span=16)
    order = np.argsort(np.abs(nodes[:, 1]) + 1e-3 * nodes[:, 0] + 1e-6 * np.sign(nodes[:, 1]), kind="stable")
    renumbered = np.empty(len(nodes), dtype=np.int32)
    renumbered[order] = np.arange(len(nodes), dtype=np.int32)
    results = []
    for n, q in ((nodes, quads), (nodes[order], renumbered[quads])):
        s = V.VORAN()
        load(s, n, q)
        s.setArea(8.0)
        s.setSpan(8.0)
        s.setCalculationRequests(int(V.CalculationRequest.TCOE))
        s.addCaseInAeroCs(1.0, np.radians(5.0), 0.0)
        s.runSteadyStateAnalysis()
        results.append((s.getTrefftzForceCoef(0, 2, -1), s.getTrefftzForceCoef(0, 0, -1)))
    (cl, cdi), (cl2, cdi2) = results
    assert cl2 == pytest.approx(cl, rel=1e-6)
    assert cdi2 == pytest.approx(cdi, rel=1e-6)
    assert cl * cl / (np.pi * 8.0 * cdi) <= 1.0
