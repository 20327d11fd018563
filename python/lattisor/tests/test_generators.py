"""The generator methods as the module passes them: vectors of three and
point lists in any array-like form, defaults, and the index of the set made,
read back as the count of its kind minus one."""
import math

import numpy as np
import pytest

import LattisorPython as lp


def line(m, points):
    ids = [m.AddVertexElement(*p) for p in points]
    return m.CreateLineElementSet([m.AddLineElement(a, b) for a, b in zip(ids, ids[1:])])


@pytest.mark.parametrize("direction", [[0, 0, 1], (0.0, 0.0, 5.0), np.array([0, 0, 3], dtype=np.int16),
                                       np.array([0, 9, 0, 9, 2, 9], dtype=float)[::2]],
                         ids=["list", "tuple", "int16", "strided view"])
def test_vertex_extrusion_takes_any_vector_of_three(mesh, direction):
    mesh.AddVertexElement(1, 2, 3)
    mesh.CreateLineElementSet()
    # Defaults: uniform spacing, ratio 1; the length is along the unit direction.
    assert mesh.CreateLineElementSetFromVertexExtrusion(0, direction, 10.0, 4) == 1
    assert mesh.GetNumberOfLineElementsInSet(1) == 4
    z = sorted(mesh.GetVertexElementsDefinition()[:, 2])
    assert np.allclose(z, [3, 5.5, 8, 10.5, 13], rtol=0, atol=1e-12)


def test_spline_takes_a_list_of_points_and_refuses_none(mesh):
    points = [[0, 0, 0], [1, 1, 0], [2, 0, 0], [3, 1, 0]]
    assert mesh.CreateLineElementSetFromSpline(points, 8, splineType=lp.SplineType.CatmullRom) == 0
    assert mesh.GetNumberOfLineElementsInSet(0) == 8
    with pytest.raises(RuntimeError) as raised:
        mesh.CreateLineElementSetFromSpline(np.zeros((0, 3)), 8)
    assert str(raised.value) == mesh.GetErrorMessage()
    assert mesh.GetNumberOfLineElementSets() == 1


def test_generators_return_the_last_set_of_their_kind(mesh):
    base = line(mesh, [(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    far = line(mesh, [(0, 0, 2), (1, 0, 2), (2, 0, 2)])
    kinds = {1: mesh.GetNumberOfLineElementSets, 2: mesh.GetNumberOfSurfaceElementSets,
             3: mesh.GetNumberOfVolumeElementSets}
    calls = [
        (1, lambda: mesh.CreateLineElementSetFromVertexRevolve(0, [0, 0, 5], [1, 0, 0], math.pi / 2, 4)),
        (1, lambda: mesh.CreateLineElementSetBetweenVertices(0, 2, 3)),
        (1, lambda: mesh.CreateLineElementSetFromCircle([0, 0, -5], 1.0, 12, [0, 0, 1], [1, 0, 0], 0.0, math.pi)),
        (1, lambda: mesh.CopyLineElementSet(base)),
        # Surface generators that also make line sets still return the surface set.
        (2, lambda: mesh.CreateSurfaceElementSetFromLineExtrusion(base, [0, 1, 0], 1.0, 2)),
        (2, lambda: mesh.CreateSurfaceElementSetFromLineRevolve(far, [0, 0, 0], [1, 0, 0], math.pi / 2, 3)),
        (2, lambda: mesh.CreateSurfaceElementSetFromLoft(base, far, 3)),
        (3, lambda: mesh.CreateVolumeElementSetFromSurfaceExtrusion(0, [0, 0, -1], 1.0, 2)),
    ]
    for kind, call in calls:
        result = call()
        assert result == kinds[kind]() - 1


def test_volume_extrusion_passes_its_ratio_in_single_precision(mesh):
    for xyz in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]:
        mesh.AddVertexElement(*xyz)
    mesh.CreateSurfaceElementSet([mesh.AddQuadSurfaceElement(0, 1, 2, 3)])
    mesh.CreateVolumeElementSetFromSurfaceExtrusion(0, [0, 0, 1], 1.0, 3, lp.Distribution.Linear, 1.1)
    z = sorted(set(mesh.GetVertexElementsDefinition()[:, 2]))

    def layers(r):  # linear law: sizes 1, 1 + (r - 1) / 2, r
        sizes = [1 + (r - 1) * k / 2 for k in range(3)]
        return [0.0, sizes[0] / sum(sizes), (sizes[0] + sizes[1]) / sum(sizes), 1.0]

    single = float(np.float32(1.1))
    assert np.allclose(z, layers(single), rtol=0, atol=1e-14)
    assert not np.allclose(z, layers(1.1), rtol=0, atol=1e-9)


def test_sweeps_and_fan(mesh):
    sections = [line(mesh, [(0, y, 0), (1, y, 0.1 * y), (2, y, 0)]) for y in (0.0, 1.0, 2.0)]
    assert mesh.CreateSurfaceElementSetFromLineSweep(sections, 4) == mesh.GetNumberOfSurfaceElementSets() - 1
    path = line(mesh, [(5, 0, 0), (5, 1, 0), (5, 2, 1)])
    section = line(mesh, [(5, 0, 0), (5, 0, 1)])
    assert mesh.CreateSurfaceElementSetFromLineSweepAlongPath(section, path) == mesh.GetNumberOfSurfaceElementSets() - 1
    with pytest.raises(RuntimeError):
        mesh.CreateVolumeElementSetFromSurfaceSweep([0], 2)  # at least two sections
    with pytest.raises(RuntimeError):
        mesh.CreateSurfaceElementSetFromFan(sections[0], sections[1], sections[2])  # no common apex
