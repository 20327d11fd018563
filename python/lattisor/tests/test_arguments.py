"""Argument conversion, shape checks and failures: every wrong shape gets its
fixed message before the library is called, every library failure raises
RuntimeError with the library's own text, nothing crashes and a refused call
changes nothing."""
import os

import numpy as np
import pytest

import LattisorPython as lp


def state(m):
    """Everything the tests compare before and after a refused call."""
    return (m.GetVertexElementsDefinition().tolist(), m.GetLineElementsDefinition().tolist(),
            [m.GetSurfaceElementDefinition(e).tolist() for e in range(m.GetNumberOfSurfaceElements())],
            m.GetNumberOfVertexElementSets(), m.GetNumberOfLineElementSets(), m.GetNumberOfSurfaceElementSets(),
            m.GetNumberOfVolumeElementSets(), m.GetNumberOfFaceSets())


# (call, exact message) for this module's own checks.
SHAPES = [
    (lambda m: m.CreateLineElementSetFromVertexExtrusion(0, [0, 0, 1, 0], 10.0, 4), "dir must be shape (3,)"),
    (lambda m: m.CreateLineElementSetFromVertexExtrusion(0, [[0, 0, 1]], 10.0, 4), "dir must be shape (3,)"),
    (lambda m: m.CreateLineElementSetFromVertexRevolve(0, [0, 0], [0], 1.0, 4), "axisPoint must be shape (3,)"),
    (lambda m: m.CreateLineElementSetFromVertexRevolve(0, [0, 0, 0], [0], 1.0, 4), "axisDir must be shape (3,)"),
    (lambda m: m.CreateLineElementSetFromSpline(np.zeros((4, 2)), 4), "controlPoints must be shape (N, 3)"),
    (lambda m: m.CreateLineElementSetFromSpline([0, 0, 1], 4), "controlPoints must be shape (N, 3)"),
    (lambda m: m.CreateLineElementSetFromCircle([0, 0], 1.0, 8, [1], [1]), "centerPoint must be shape (3,)"),
    (lambda m: m.CreateLineElementSetFromCircle([0, 0, 0], 1.0, 8, [1], [1]), "normal must be shape (3,)"),
    (lambda m: m.CreateLineElementSetFromCircle([0, 0, 0], 1.0, 8, [0, 0, 1], [1]),
     "startDirection must be shape (3,)"),
    (lambda m: m.CreateSurfaceElementSetFromLineExtrusion(0, [0, 1], 1.0, 2), "dir must be shape (3,)"),
    (lambda m: m.CreateSurfaceElementSetFromLineRevolve(0, [[0, 0, 0]], [0, 0, 1], 1.0, 4),
     "axisPoint must be shape (3,)"),
    (lambda m: m.CreateVolumeElementSetFromSurfaceExtrusion(0, np.zeros((1, 3)), 1.0, 2), "dir must be shape (3,)"),
    (lambda m: m.CreateVolumeElementSetFromSurfaceRevolve(0, [0], [0], 1.0, 4), "axisPoint must be shape (3,)"),
    (lambda m: m.CreateVertexElementSet([[0, 1]]), "vertexIndices must be a 1D array"),
    (lambda m: m.CreateVertexElementSet(5), "vertexIndices must be a 1D array"),
    (lambda m: m.SetVertexElementSetElements(0, [[0]]), "vertexIndices must be a 1D array"),
    (lambda m: m.CreateLineElementSet(np.zeros((2, 2))), "lineIndices must be a 1D array"),
    (lambda m: m.SetLineElementSetElements(0, 3), "lineIndices must be a 1D array"),
    (lambda m: m.CreateSurfaceElementSet(np.zeros((2, 2))), "surfaceIndices must be a 1D array"),
    (lambda m: m.SetSurfaceElementSetElements(0, 1), "surfaceIndices must be a 1D array"),
    (lambda m: m.CreateVolumeElementSet([[1]]), "volumeIndices must be a 1D array"),
    (lambda m: m.SetVolumeElementSetElements(0, [[1]]), "volumeIndices must be a 1D array"),
    (lambda m: m.DeleteSurfaceElementsByIndex(np.zeros((2, 2), dtype=np.int32)), "indices must be a 1D array"),
    (lambda m: m.DeleteVertexElementsByIndex(3), "indices must be a 1D array"),
    (lambda m: m.OpenHolesInSurfaceElementSet(0, [0, 0], ratios=[1.0]),
     "distributions, ratios, holeRows and coincidentNodes must be empty or have one entry per hole"),
    (lambda m: m.OpenHolesInSurfaceElementSet(0, [0], coincidentNodes=[True, False]),
     "distributions, ratios, holeRows and coincidentNodes must be empty or have one entry per hole"),
    (lambda m: m.ExportToMSH("/nonexistent/x.msh", lineSetNames=["a", "b", "c"]), "lineSetNames has 3 names for 1 sets"),
    (lambda m: m.ExportToMSH("/nonexistent/x.msh", surfaceSetNames="ab"), "surfaceSetNames has 2 names for 1 sets"),
    (lambda m: m.ExportToMSH("/nonexistent/x.msh", surfaceTags=[1]),
     "surfaceTags must be a 1D array with one tag per element (3)"),
    (lambda m: m.ExportToMSH("/nonexistent/x.msh", lineTags=np.ones((2, 2))),
     "lineTags must be a 1D array with one tag per element (4)"),
]


@pytest.mark.parametrize("call,message", SHAPES, ids=[s[1] + f" #{i}" for i, s in enumerate(SHAPES)])
def test_wrong_shapes_get_their_message_and_call_nothing(small, call, message):
    before = state(small)
    with pytest.raises(RuntimeError):
        small.CreateVertexElementSet([6])  # leaves a known last error text behind
    text = small.GetErrorMessage()
    before = state(small)
    with pytest.raises(RuntimeError) as raised:
        call(small)
    assert str(raised.value) == message
    assert state(small) == before
    assert small.GetErrorMessage() == text  # the library was not called


# Calls the library refuses: RuntimeError with exactly the library's text.
REFUSED = [
    lambda m: m.AddLineElement(0, 99),
    lambda m: m.AddQuadSurfaceElement(0, 1, 1, 2),
    lambda m: m.ModifyVertexElement(99, 0, 0, 0),
    lambda m: m.ScaleVertexElements(0.0, 1.0, 1.0),  # would flatten the elements
    lambda m: m.TranslateVertexElements(1, 0, 0, [7]),
    lambda m: m.RotateVertexElements(0, 0, 0, 0, 0, 0, 90, [0]),
    lambda m: m.MirrorSurfaceElementSet(0, 0, 0, 0, 0, 0, 0),
    lambda m: m.MirrorElementSets([0], [], [5], [], 0, 0, 0, 1, 0, 0),
    lambda m: m.CopyLineElementSet(9),
    lambda m: m.CopyElementSets([0], [3]),
    lambda m: m.MergeSurfaceElementSets([7]),
    lambda m: m.MergeCoincidentVertexElements(-1.0),
    lambda m: m.MergeCoincidentVertexElements(5.0),  # would collapse elements
    lambda m: m.GetNumberOfLineElementsInSet(5),
    lambda m: m.GetLineElementSetElements(5),
    lambda m: m.GetSurfaceElementType(99),
    lambda m: m.GetSurfaceElementDefinition(-1),
    lambda m: m.GetVolumeElementType(0),
    lambda m: m.GetVolumeElementDefinition(0),
    lambda m: m.GetLineElementDefinition(4),
    lambda m: m.GetVertexElementsFromLineElementSet(3),
    lambda m: m.GetVertexElementsFromSurfaceElementSet(3),
    lambda m: m.GetVertexElementSetsForVertex(6),
    lambda m: m.GetFaceSetFace(0, 0),
    lambda m: m.GetFaceSetFaces(0),
    lambda m: m.AddFaceToSet(0, lp.FaceItemSource.SURFACE, 0, 1),
    lambda m: m.DeleteLineElementsByIndex([4]),
    lambda m: m.DeleteVolumeElements(3),
    lambda m: m.OpenHolesInSurfaceElementSet(0, [0], method=lp.HoleMethod.Unstructured),  # the square's own edges
    lambda m: m.OpenHolesInSurfaceElementSet(0, []),
    lambda m: m.ExportToMSH("/nonexistent/folder/x.msh"),
    lambda m: m.ExportToMSH(os.devnull, comment="$bad"),
    # Generators refuse a count of 0.
    lambda m: m.CreateLineElementSetFromVertexExtrusion(0, [0, 0, 1], 1.0, 0),
    lambda m: m.CreateSurfaceElementSetFromLineExtrusion(0, (0, 0, 1), 1.0, 0),
    lambda m: m.CreateVolumeElementSetFromSurfaceExtrusion(0, np.array([0, 0, 1], dtype=np.int8), 1.0, 0),
    lambda m: m.CreateLineElementSetFromCircle([0, 0, 0], 1.0, 0, [0, 0, 1], [1, 0, 0]),
    lambda m: m.CreateSurfaceElementSetFromLoft(0, 0, 0),
    lambda m: m.CreateSurfaceElementSetFromLineSweep([0], 0),
    lambda m: m.CreateVolumeElementSetFromSurfaceSweep([0], 0),
]


@pytest.mark.parametrize("call", REFUSED, ids=[f"refused #{i}" for i in range(len(REFUSED))])
def test_library_failures_raise_the_library_text_and_change_nothing(small, call):
    before = state(small)
    with pytest.raises(RuntimeError) as raised:
        call(small)
    text = str(raised.value)
    assert text == small.GetErrorMessage()
    assert ": " in text and len(text) > 10
    assert state(small) == before


# A refused set is an error, never a -1 that the next call takes for "every
# element": after the failed creation nothing was scaled and nothing deleted.
@pytest.mark.parametrize("create", ["CreateVertexElementSet", "CreateLineElementSet", "CreateSurfaceElementSet",
                                    "CreateVolumeElementSet"])
def test_a_refused_set_raises_and_nothing_takes_it_for_all(small, create):
    before = state(small)
    with pytest.raises(RuntimeError) as raised:
        getattr(small, create)([0, 1, 999])
    assert str(raised.value) == small.GetErrorMessage() and str(raised.value).startswith(create + ": member")
    assert state(small) == before


def test_negative_counts_and_failed_exports_raise(small, tmp_path):
    for call in (lambda: small.GetNumberOfVertexElementsInSet(9), lambda: small.GetVertexElementSetElements(9),
                 lambda: small.ExportToOBJ("/nonexistent/folder/x.obj")):
        with pytest.raises(RuntimeError) as raised:
            call()
        assert str(raised.value) == small.GetErrorMessage()
    assert "/nonexistent/folder/x.obj" in small.GetErrorMessage()
    target = tmp_path / "square.obj"
    assert small.ExportToOBJ(str(target)) == 0
    assert sum(line.startswith("v ") for line in target.read_text().splitlines()) == 6


def test_wrong_python_types_are_type_errors(small):
    with pytest.raises(TypeError):
        small.MergeLineElementSets((0, 1))  # a list is required
    with pytest.raises(TypeError):
        small.CopyElementSets(vertexSets=(0,))
    with pytest.raises(TypeError, match="Object of type 'int' is not an instance of 'sequence'"):
        small.ExportToMSH(os.devnull, vertexSetNames=5)
    with pytest.raises(TypeError):
        small.TranslateVertexElements(1, 0, 0, "abc")
    with pytest.raises(TypeError):
        small.CreateLineElementSetFromVertexExtrusion(0, "abc", 1.0, 2)
    with pytest.raises(RuntimeError):  # a list item that is not an integer: the cast error
        small.MergeLineElementSets([0, 1.5])
    with pytest.raises(RuntimeError):
        small.ExportToMSH(os.devnull, surfaceSetNames=[3])
    with pytest.raises(ValueError):  # NumPy's own refusal
        small.CreateVertexElementSet("abc")
    with pytest.raises(ValueError, match="zero character"):
        small.ExportToOBJ("x.obj\0../escape")


def test_index_arrays_of_any_shape_dtype_and_stride(small):
    start = small.GetVertexElementsDefinition()
    small.TranslateVertexElements(1.0, 0.0, 0.0, 5)  # a scalar is one index
    small.TranslateVertexElements(0.0, 1.0, 0.0, np.array([[0, 1], [1, 4]], dtype=np.int64))  # 4 entries, 1 twice
    small.TranslateVertexElements(0.0, 0.0, 1.0, np.arange(6)[::2])  # a strided view: 0, 2, 4
    small.TranslateVertexElements(0.0, 0.0, 0.5, [3.0])  # whole numbers of another type
    moved = small.GetVertexElementsDefinition() - start
    assert moved.tolist() == [[0, 1, 1], [0, 1, 0], [0, 0, 1], [0, 0, 0.5], [0, 1, 1], [1, 0, 0]]
    assert small.CreateSurfaceElementSet(np.array([1, 2], np.uint16)) == 1
    assert small.GetSurfaceElementSetElements(1).tolist() == [1, 2]


# Indices are whole numbers within the 32-bit range: never truncated (3.9 is
# not 3) nor wrapped (2**32 + 1 is not 1). A refusal changes nothing.
@pytest.mark.parametrize("call, message", [
    (lambda m: m.TranslateVertexElements(0, 0, 1, [3.9]), "vertexIndices must hold whole numbers "
     r"from -2147483648 to 2147483647: element 0 is 3.9$"),
    (lambda m: m.ScaleVertexElements(2, 2, 2, 0, 0, 0, np.array([0, 2**32 + 1], np.int64)),
     r"vertexIndices must hold whole numbers from -2147483648 to 2147483647: element 1 is 4294967297$"),
    (lambda m: m.DeleteVertexElementsByIndex([True]), r"indices must hold whole numbers .*: element 0 is a boolean"),
    (lambda m: m.CreateSurfaceElementSet([1.7, 2.0]),
     r"surfaceIndices must hold whole numbers from -2147483648 to 2147483647: element 0 is 1.7$"),
    (lambda m: m.SetVertexElementSetElements(0, [np.inf]),
     r"vertexIndices must hold whole numbers from -2147483648 to 2147483647: element 0 is inf$"),
    (lambda m: m.ExportToMSH(os.devnull, vertexTags=[0.5] * m.GetNumberOfVertexElements()),
     r"vertexTags must hold whole numbers from -2147483648 to 2147483647: element 0 is 0.5$"),
])
def test_indices_that_are_not_whole_32_bit_numbers_are_refused(small, call, message):
    before = state(small)
    with pytest.raises(RuntimeError, match=message):
        call(small)
    assert state(small) == before


def test_scale_overloads_are_chosen_by_their_arguments(small):
    start = small.GetVertexElementsDefinition()
    small.ScaleVertexElements(2.0, 2.0, 2.0)  # every vertex about the origin
    assert np.array_equal(small.GetVertexElementsDefinition(), 2 * start)
    small.ScaleVertexElements(0.5, 0.5, 0.5, 0.0, 0.0, 0.0, [0, 1])  # the listed vertices
    small.ScaleVertexElements(0.5, 0.5, 0.5, 0, 0, 0, 0)  # vertex set 0 = {0, 1}
    small.ScaleVertexElements(2.0, 2.0, 2.0, vertexElementSet=0)
    small.ScaleVertexElements(0.5, 0.5, 0.5, 0, 0, 0, vertexIndices=np.array([2, 3, 4, 5]))
    assert np.array_equal(small.GetVertexElementsDefinition(), start)


def test_empty_things_give_empty_arrays(mesh):
    assert mesh.GetVertexElementsDefinition().shape == (0, 3)
    assert mesh.GetVertexElementsDefinition().dtype == np.float64
    assert mesh.GetLineElementsDefinition().shape == (0, 2)
    assert mesh.GetLineElementsDefinition().dtype == np.int32
    offsets, sets = mesh.GetVertexToSetsMap()
    assert offsets.tolist() == [0] and sets.tolist() == []
    assert mesh.CopyElementSets() == ([], [], [], [])
    for create, get in [(mesh.CreateVertexElementSet, mesh.GetVertexElementSetElements),
                        (mesh.CreateLineElementSet, mesh.GetLineElementSetElements),
                        (mesh.CreateSurfaceElementSet, mesh.GetSurfaceElementSetElements),
                        (mesh.CreateVolumeElementSet, mesh.GetVolumeElementSetElements)]:
        members = get(create())
        assert members.shape == (0,) and members.dtype == np.int32
    for get in [mesh.GetVertexElementsFromLineElementSet, mesh.GetVertexElementsFromSurfaceElementSet,
                mesh.GetVertexElementsFromVolumeElementSet]:
        assert get(0).shape == (0,)
    assert mesh.GetFaceSetFaces(mesh.CreateFaceSet()) == []
    mesh.AddVertexElement(0, 0, 0)
    assert mesh.GetVertexElementSetsForVertex(0).shape == (0,)


def test_face_sets_come_back_as_enum_members(small):
    f = small.CreateFaceSet()
    assert f == 0
    small.AddFaceToSet(f, lp.FaceItemSource.SURFACE, 2, 2)
    small.AddFaceToSet(f, 0, 0, 1)  # a plain integer source works too
    small.AddFaceToSet(f, 0, 0, 1)
    faces = small.GetFaceSetFaces(f)
    assert faces == [(lp.FaceItemSource.SURFACE, 0, 1), (lp.FaceItemSource.SURFACE, 2, 2)]
    assert isinstance(small.GetFaceSetFace(f, 1)[0], lp.FaceItemSource)
    small.RemoveFaceFromSet(f, lp.FaceItemSource.SURFACE, 0, 1)
    assert small.GetNumberOfFacesInSet(f) == 1
    small.ClearFaceSet(f)
    assert small.GetFaceSetFaces(f) == []


def test_element_to_set_maps(small):
    small.CreateVertexElementSet([1, 2])
    offsets, sets = small.GetVertexToSetsMap()
    assert offsets.tolist() == [0, 1, 3, 4, 4, 4, 4]
    assert sets.tolist() == [0, 0, 1, 1]
    assert small.GetVertexElementSetsForVertex(1).tolist() == [0, 1]
    offsets, sets = small.GetLineToSetsMap()
    assert offsets.tolist() == [0, 1, 2, 3, 4] and sets.tolist() == [0, 0, 0, 0]
    assert small.GetLineElementSetsForLine(3).tolist() == [0]
    small.RebuildElementSetMaps()
