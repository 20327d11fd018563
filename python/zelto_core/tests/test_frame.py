"""The module frame: contents, enumerations, the exception and its texts,
object lifecycle, the beam section function."""
import gc
import math
import re
import sys

import numpy as np
import pytest

import ZeltoCorePython as zc


def test_module_contents_and_docstrings():
    assert zc.__doc__.startswith("ZELTO finite element solver Python bindings")
    assert issubclass(zc.ZeltoError, RuntimeError)
    assert zc.ZeltoError.__module__ == "ZeltoCorePython"
    assert zc.getVersion() == "0" and zc.getSubversion() == "0"
    assert re.fullmatch(r"20\d\d(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])", zc.getBuildDate())
    assert zc.ZELTO.__init__.__doc__ and "Create a new ZELTO solver instance." in zc.ZELTO.__init__.__doc__
    doc = zc.ZELTO.__doc__
    assert doc.startswith("Finite element solver for structural analysis.")
    assert "    with ZELTO() as solver:\n        solver.addMaterial(...)" in doc
    # Members stay in their classes.
    for name in ("NONE", "SPARSE", "NEWMARK", "EQUAL"):
        assert not hasattr(zc, name)


def test_class_methods_in_their_order():
    names = [n for n in zc.ZELTO.__dict__ if not n.startswith("_") or n in ("__enter__", "__exit__")]
    assert names[:4] == ["__enter__", "__exit__", "setCallback", "getErrorDescription"]
    order = ["addMaterial", "clearMaterialOrientations", "addConstraint", "addRigidMpc", "getNumLoadCases",
             "setStorageSystem", "getTransientSpectralRadius", "runLinearStatic", "requestResume",
             "getNumModes", "getNumDofs", "clear", "clearLoad", "releaseMatrices"]
    positions = [names.index(n) for n in order]
    assert positions == sorted(positions)
    assert names[-1] == "releaseMatrices"


@pytest.mark.parametrize("cls, members", [
    (zc.AnalysisType, {"NONE": 0, "NATURAL_FREQUENCIES": 1, "LINEAR_STATIC": 2, "LINEAR_BUCKLING": 3,
                       "TRANSIENT_RESPONSE": 4}),
    (zc.StorageSystem, {"SPARSE": 0, "DENSE": 1, "ITERATIVE": 2}),
    (zc.TransientScheme, {"THREE_LEVEL": 0, "NEWMARK": 1}),
    (zc.PressureDistribution, {"EQUAL": 0, "SHAPE_FUNCTION": 1}),
])
def test_enumerations(cls, members):
    assert {name: int(m) for name, m in cls.__members__.items()} == members
    for name, value in members.items():
        member = getattr(cls, name)
        assert cls(value) == member and member.value == value
        with pytest.raises(AttributeError):
            member.value = 7
    with pytest.raises(TypeError):
        getattr(cls, next(iter(members))) + 1


def test_enumeration_docstrings():
    assert zc.AnalysisType.__doc__.startswith("Analysis types (whose results to read)")
    assert "The analysis run last" in zc.AnalysisType.__doc__
    assert zc.TransientScheme.__doc__.startswith("Time integration scheme of the transient response")


def test_every_error_code_has_the_solver_text(solver):
    # The texts come from the solver; these are the ones the module documents.
    texts = {1: "Zero or negative Young's modulus", 4: "Negative point mass",
             6: "Insufficient number of coordinates defining cross section",
             45: "Action not supported for active task",
             69: "Value is not a finite number, or too large for the solver to use"}
    for code, text in texts.items():
        assert solver.getErrorDescription(code) == text
    for code in (-1, 56, 72, 10**6):
        assert solver.getErrorDescription(code) == "Unknown error code"


def test_context_manager_returns_the_object_and_keeps_it():
    with zc.ZELTO() as s:
        outer = s
        s.addNode(0.0, 0.0, 0.0)
    assert outer is s and s.getNumNodes() == 1
    with pytest.raises(KeyError):
        with zc.ZELTO() as s2:
            raise KeyError("inside")
    assert s2.getNumNodes() == 0


def test_deleting_the_object_releases_the_callable():
    class Sink:
        def __call__(self, kind, text, newLine):
            pass

    sink = Sink()
    s = zc.ZELTO()
    before = sys.getrefcount(sink)
    s.setCallback(sink)
    assert sys.getrefcount(sink) == before + 1
    s.setCallback(Sink())  # replacing drops the reference
    assert sys.getrefcount(sink) == before
    s.setCallback(sink)
    del s
    gc.collect()
    assert sys.getrefcount(sink) == before


# Rectangle b x h = 20 x 40 with its corner at the origin. Closed forms:
# A = b h, centroid (b/2, h/2), Ix = b h^3/12, Iy = h b^3/12, Ixy = 0, the
# principal axes along X and Y; torsion J = k b^3 h with k = 0.229 for h/b = 2
# (Timoshenko and Goodier, Theory of Elasticity, table of k1 for rectangles).
def test_section_properties_of_a_rectangle():
    b, h = 20.0, 40.0
    outline = [[0, 0], [b, 0], [b, h], [0, h], [0, 0]]
    p = zc.calculateBeamSectionProperties(outline)
    assert list(p) == ["area", "centroid", "inertiaX", "inertiaY", "inertiaXY", "principalAngle",
                       "principalInertia1", "principalInertia2", "torsionConstant", "shearCenter"]
    assert p["area"] == pytest.approx(b * h)
    assert p["centroid"] == pytest.approx((b / 2, h / 2))
    assert p["inertiaX"] == pytest.approx(b * h**3 / 12)
    assert p["inertiaY"] == pytest.approx(h * b**3 / 12)
    assert p["inertiaXY"] == pytest.approx(0.0, abs=1e-6 * b * h**3)
    assert sorted([p["principalInertia1"], p["principalInertia2"]]) == pytest.approx([h * b**3 / 12, b * h**3 / 12])
    assert p["torsionConstant"] == pytest.approx(0.229 * b**3 * h, rel=5e-3)
    assert isinstance(p["shearCenter"], tuple) and p["shearCenter"] == pytest.approx((b / 2, h / 2), abs=1e-3)


def test_section_input_forms_and_errors():
    outline = np.array([[0, 0], [20, 0], [20, 40], [0, 40], [0, 0]], dtype=float)
    reference = zc.calculateBeamSectionProperties(outline)
    # Lists, integer arrays and a transposed view read by their logical layout.
    assert zc.calculateBeamSectionProperties(outline.tolist()) == reference
    assert zc.calculateBeamSectionProperties(outline.astype(np.int64)) == reference
    assert zc.calculateBeamSectionProperties(np.asfortranarray(outline)) == reference
    assert zc.calculateBeamSectionProperties(outline.T.copy().T) == reference
    for wrong in (outline.ravel(), np.zeros((5, 3)), np.zeros((2, 5, 2))):
        with pytest.raises(zc.ZeltoError, match=r"^coords must be shape \(N, 2\)$"):
            zc.calculateBeamSectionProperties(wrong)
    with pytest.raises(zc.ZeltoError) as too_few:
        zc.calculateBeamSectionProperties([[0, 0], [1, 0]])
    assert str(too_few.value) == "Insufficient number of coordinates defining cross section"
    with pytest.raises(TypeError):
        zc.calculateBeamSectionProperties([[0, 0], [1]])  # ragged: NumPy cannot convert it
    with pytest.raises(TypeError):
        zc.calculateBeamSectionProperties("abc")


def test_float_arguments_are_rounded_to_single_precision(solver):
    solver.setStepSize(0.1)
    assert solver.getStepSize() == float(np.float32(0.1)) != 0.1
    solver.setNfaLowerFreq(0.1)
    assert solver.getNfaLowerFreq() == 0.1  # a double option keeps its value
    # Beyond the float range a value becomes an infinity; below the largest
    # float's rounding limit it stays the largest float.
    solver.setStepSize(1e300)
    assert solver.getStepSize() == math.inf
    largest = float(np.finfo(np.float32).max)
    solver.setStepSize(largest * (1 + 2**-26))
    assert solver.getStepSize() == largest


def test_scalar_conversions_refuse_wrong_types(solver):
    with pytest.raises(TypeError):
        solver.addConstraint(0, 1.0)  # int parameters refuse floats
    with pytest.raises(TypeError):
        solver.addConstraint(0, 2**31)  # beyond 32 bits
    with pytest.raises(TypeError):
        solver.setStorageSystem(1)  # an enumeration member is required
    with pytest.raises(TypeError):
        solver.setTransientScheme(zc.StorageSystem.DENSE)
    assert solver.addConstraint(np.int64(0), np.int32(1)) == 0  # objects with __index__
    solver.setLbaPressureLoadStiffness(np.bool_(False))
    assert solver.getLbaPressureLoadStiffness() is False
