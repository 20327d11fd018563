"""The module's frame: module functions and docstrings, the class's life
cycle and context manager, and the enumerations."""
import gc
import pickle
import re

import pytest

import LattisorPython as lp


def test_module_functions_and_docstrings():
    assert "Lattisor" in lp.__doc__ and "(" in lp.__doc__
    assert "\n" not in lp.__doc__
    assert lp.getVersion() == "1" and lp.getSubversion() == "0"
    assert re.fullmatch(r"\d{8}", lp.getBuildDate())
    assert lp.Lattisor.__doc__.startswith(
        "Parametric lattisor for aerospace structures.\n\n"
        "Supports context manager protocol for automatic cleanup:\n"
        "    with Lattisor() as mesh:\n"
        "        mesh.AddVertexElement(0.0, 0.0, 0.0)\n")
    # pybind11 puts the signature first, then the docstring.
    assert ("\nMirror the given vertex elements across a plane, in place. Only positions change;\n"
            "use MirrorSurfaceElementSet / MirrorVolumeElementSet to keep element orientation.\n\nArgs:\n"
            ) in lp.Lattisor.MirrorVertexElements.__doc__


def test_context_manager_returns_the_object_and_keeps_the_mesh():
    made = lp.Lattisor()
    with made as mesh:
        assert mesh is made
        mesh.AddVertexElement(0.0, 0.0, 0.0)
    assert made.GetNumberOfVertexElements() == 1
    with pytest.raises(ValueError, match="inside"):
        with made:
            raise ValueError("inside")
    assert made.GetNumberOfVertexElements() == 1


def test_clone_is_independent_and_outlives_its_source():
    source = lp.Lattisor()
    source.AddVertexElement(1, 2, 3)
    copy = source.Clone()
    assert isinstance(copy, lp.Lattisor)
    copy.AddVertexElement(4, 5, 6)
    assert source.GetNumberOfVertexElements() == 1
    del source
    gc.collect()
    assert copy.GetVertexElementsDefinition().tolist() == [[1, 2, 3], [4, 5, 6]]
    assert lp.Lattisor().Clone().GetNumberOfVertexElements() == 0


def test_many_objects_come_and_go():
    # Each object deletes its own library object when freed; a leak or a
    # double delete would show under the sanitizers.
    for _ in range(200):
        m = lp.Lattisor()
        m.AddVertexElement(0, 0, 0)
        m.Clone()
    gc.collect()


ENUMS = [
    ("Distribution", [("Uniform", 0), ("Linear", 1), ("Bilinear", 2), ("Cosine", 3), ("InverseCosine", 4),
                      ("BellShaped", 5)]),
    ("HoleMethod", [("Automatic", 0), ("Structured", 1), ("Unstructured", 2)]),
    ("HoleAlong", [("Length", 0), ("Width", 1)]),
    ("SplineType", [("BSpline", 0), ("CatmullRom", 1), ("CubicInterpolating", 2)]),
    ("SurfaceElementType", [("Tria", 0), ("Quad", 1), ("None", 2)]),
    ("VolumeElementType", [("Brick", 0), ("Wedge", 1), ("Tetra", 2), ("None", 3)]),
    ("FaceItemSource", [("SURFACE", 0), ("VOLUME", 1), ("UNKNOWN", 2)]),
]


@pytest.mark.parametrize("name,members", ENUMS, ids=[e[0] for e in ENUMS])
def test_enumerations_are_strict(name, members):
    cls = getattr(lp, name)
    assert cls.__doc__
    assert [(n, int(v)) for n, v in cls.__members__.items()] == members
    for member_name, value in members:
        member = getattr(cls, member_name)
        assert member.value == value and member.name == member_name and int(member) == value
        assert member != value  # not comparable with plain integers
        assert cls(value) == member
        assert pickle.loads(pickle.dumps(member)) == member
        assert not hasattr(lp, member_name)  # members stay in their class
    with pytest.raises(TypeError):
        getattr(cls, members[0][0]) < getattr(cls, members[-1][0])


def test_enum_members_and_integers_pass_as_settings(mesh):
    mesh.AddVertexElement(0, 0, 0)
    assert getattr(lp.SurfaceElementType, "None").value == 2
    # The spelling Python can write is the same member.
    assert lp.SurfaceElementType.None_ is getattr(lp.SurfaceElementType, "None")
    assert lp.VolumeElementType.None_ is getattr(lp.VolumeElementType, "None")
    assert lp.VolumeElementType.None_.name == "None" and lp.VolumeElementType(3) == lp.VolumeElementType.None_
    # An int parameter takes a member through its index and refuses a float.
    mesh.CreateVertexElementSet([0])
    assert mesh.CopyVertexElementSet(lp.Distribution.Uniform) == 1  # set 0, given as a member
    with pytest.raises(TypeError):
        mesh.CopyVertexElementSet(0.0)
    with pytest.raises(TypeError):
        mesh.ModifyVertexElement(0.0, 1, 2, 3)
    mesh.AddVertexElement(1, 2, 3)  # integers are fine as coordinates

    with pytest.raises(TypeError):
        mesh.ReserveVertexElements(2 ** 40)  # beyond a 32-bit int


# The methods in the order the module defines them: vertex, line, then the
# surface block with the copies, mirrors and merges among it, volumes,
# deletion by index and face sets, and the whole-mesh methods last.
METHOD_ORDER = """
ReserveVertexElements AddVertexElement ModifyVertexElement ScaleVertexElements TranslateVertexElements
RotateVertexElements MirrorVertexElements CopyVertexElementSet MergeCoincidentVertexElements
GetNumberOfVertexElements GetVertexElementsDefinition GetNumberOfVertexElementSets GetNumberOfVertexElementsInSet
GetVertexElementSetElements GetNumberOfVertexElementsFromLineElementSet GetVertexElementsFromLineElementSet
DeleteVertexElements CreateVertexElementSet SetVertexElementSetElements
CreateLineElementSetFromVertexExtrusion CreateLineElementSetFromVertexRevolve CreateLineElementSetFromSpline
CreateLineElementSetBetweenVertices CreateLineElementSetFromCircle ReserveLineElements AddLineElement
CreateSurfaceElementSetFromLineExtrusion CreateSurfaceElementSetFromLineRevolve
CreateSurfaceElementSetFromLineSweepAlongPath CopyLineElementSet MergeLineElementSets GetNumberOfLineElements
GetLineElementsDefinition GetNumberOfLineElementSets GetNumberOfLineElementsInSet GetLineElementSetElements
CreateLineElementSet SetLineElementSetElements DeleteLineElements
ReserveSurfaceElements AddTriaSurfaceElement AddQuadSurfaceElement CreateSurfaceElementSetFromLoft
OpenHolesInSurfaceElementSet CreateSurfaceElementSetFromLineSweep CreateSurfaceElementSetFromFan
CopySurfaceElementSet MirrorSurfaceElementSet CopyVolumeElementSet CopyElementSets MirrorElementSets
MirrorVolumeElementSet MergeSurfaceElementSets MergeVertexElementSets MergeVolumeElementSets
GetNumberOfSurfaceElements GetSurfaceElementType GetSurfaceElementDefinition GetNumberOfSurfaceElementSets
GetNumberOfSurfaceElementsInSet GetSurfaceElementSetElements GetNumberOfVertexElementsInSurfaceElementSet
GetVertexElementsFromSurfaceElementSet DeleteSurfaceElements CreateSurfaceElementSet SetSurfaceElementSetElements
ReserveVolumeElements AddBrickVolumeElement AddWedgeVolumeElement AddTetraVolumeElement
CreateVolumeElementSetFromSurfaceExtrusion CreateVolumeElementSetFromSurfaceRevolve
CreateVolumeElementSetFromSurfaceSweepAlongPath CreateVolumeElementSetFromSurfaceSweep GetNumberOfVolumeElements
GetVolumeElementType GetVolumeElementDefinition GetNumberOfVolumeElementSets GetNumberOfVolumeElementsInSet
GetVolumeElementSetElements GetNumberOfVertexElementsInVolumeElementSet GetVertexElementsFromVolumeElementSet
DeleteVolumeElements CreateVolumeElementSet SetVolumeElementSetElements
DeleteVertexElementsByIndex DeleteLineElementsByIndex DeleteSurfaceElementsByIndex DeleteVolumeElementsByIndex
GetLineElementDefinition GetVertexElementSetsForVertex GetLineElementSetsForLine GetVertexToSetsMap
GetLineToSetsMap RebuildElementSetMaps CreateFaceSet GetNumberOfFaceSets GetNumberOfFacesInSet GetFaceSetFace
GetFaceSetFaces AddFaceToSet RemoveFaceFromSet ClearFaceSet
Clone ExportToOBJ ExportToMSH GetErrorMessage clear
""".split()


def test_methods_are_defined_in_order_and_documented():
    defined = [name for name in lp.Lattisor.__dict__ if not name.startswith("_")]
    assert defined == METHOD_ORDER
    assert [k for k in vars(lp) if k[0].isupper() and k != "Lattisor"] == [
        "Distribution", "HoleMethod", "HoleAlong", "SplineType", "SurfaceElementType", "VolumeElementType",
        "FaceItemSource"]
    for name in METHOD_ORDER:
        assert "\n\n" in getattr(lp.Lattisor, name).__doc__, name
