"""Transforms, copies, merges, mirrors, coincident vertices and holes through
the module: the values and index lists it returns and what the mesh holds
afterwards. The geometry itself is tested in the library's own tests."""
import math

import numpy as np
import pytest

import LattisorPython as lp


def grid(m, nx, ny, x0=0.0, y0=0.0, z=0.0):
    """An nx x ny grid of unit quads; returns the new surface set's index."""
    first = m.GetNumberOfVertexElements()
    for j in range(ny + 1):
        for i in range(nx + 1):
            m.AddVertexElement(x0 + i, y0 + j, z)
    quads = []
    for j in range(ny):
        for i in range(nx):
            v = first + j * (nx + 1) + i
            quads.append(m.AddQuadSurfaceElement(v, v + 1, v + nx + 2, v + nx + 1))
    return m.CreateSurfaceElementSet(quads)


def circle(m, cx, cy, r, n, z=0.0):
    first = m.GetNumberOfVertexElements()
    for k in range(n):
        a = 2 * math.pi * k / n
        m.AddVertexElement(cx + r * math.cos(a), cy + r * math.sin(a), z)
    return m.CreateLineElementSet([m.AddLineElement(first + k, first + (k + 1) % n) for k in range(n)])


def test_two_vertices_1e7_apart_merge_into_one(mesh):
    for xyz in [(0, 0, 0), (1, 0, 0), (1, 1e-7, 0), (2, 0, 0)]:
        mesh.AddVertexElement(*xyz)
    mesh.AddLineElement(0, 1)
    mesh.AddLineElement(2, 3)
    mesh.CreateVertexElementSet([2, 1, 3])
    assert mesh.MergeCoincidentVertexElements(1e-6) == 0
    assert mesh.GetNumberOfVertexElements() == 3
    assert mesh.GetNumberOfLineElements() == 2
    assert mesh.GetLineElementsDefinition().tolist() == [[0, 1], [1, 2]]
    assert mesh.GetVertexElementSetElements(0).tolist() == [1, 2]  # remapped, the repeat dropped


def test_transforms_move_a_vertex_listed_twice_once(mesh):
    mesh.AddVertexElement(1, 0, 0)
    mesh.RotateVertexElements(0, 0, 0, 0, 0, 1, 90, [0, 0])
    assert np.allclose(mesh.GetVertexElementsDefinition(), [[0, 1, 0]], atol=1e-15)
    mesh.MirrorVertexElements(0, 0.5, 0, 0, 1, 0, np.array([0, 0, 0]))
    assert np.allclose(mesh.GetVertexElementsDefinition(), [[0, 0, 0]], atol=1e-15)


def test_copies_return_the_new_sets_in_the_order_given(mesh):
    for _ in range(5):
        grid(mesh, 1, 1)
    assert mesh.CopyElementSets(surfaceSets=[2, 0]) == ([], [], [5, 6], [])
    # The copies have their own vertices, at the originals' places.
    assert mesh.GetNumberOfVertexElements() == 5 * 4 + 2 * 4
    defs = mesh.GetVertexElementsDefinition()
    for original, copy in [(2, 5), (0, 6)]:
        for a, b in zip(mesh.GetSurfaceElementSetElements(original), mesh.GetSurfaceElementSetElements(copy)):
            assert np.array_equal(defs[mesh.GetSurfaceElementDefinition(a)], defs[mesh.GetSurfaceElementDefinition(b)])
    assert mesh.CopySurfaceElementSet(1) == 7
    assert mesh.CopyVolumeElementSet(mesh.CreateVolumeElementSet()) == 1


def test_copying_a_line_with_its_end_vertex_sets_copies_shared_vertices_once(mesh):
    for x in range(4):
        mesh.AddVertexElement(x, 0, 0)
    line = mesh.CreateLineElementSet([mesh.AddLineElement(i, i + 1) for i in range(3)])
    start = mesh.CreateVertexElementSet([0])
    end = mesh.CreateVertexElementSet([3])
    assert mesh.CopyElementSets([start, end], [line]) == ([2, 3], [1], [], [])
    assert mesh.GetNumberOfVertexElements() == 8
    chain = mesh.GetLineElementsDefinition()[mesh.GetLineElementSetElements(1)]
    assert chain[0][0] == mesh.GetVertexElementSetElements(2)[0]
    assert chain[-1][1] == mesh.GetVertexElementSetElements(3)[0]


def test_merges_return_the_new_set(mesh):
    grid(mesh, 2, 1)
    for members in ([0], [1, 2], [2, 0], []):
        mesh.CreateVertexElementSet(members)
    assert mesh.MergeVertexElementSets([0, 1]) == 4
    assert mesh.GetVertexElementSetElements(4).tolist() == [0, 1, 2]
    assert mesh.MergeSurfaceElementSets([0, 0]) == 1
    assert mesh.MergeVolumeElementSets([mesh.CreateVolumeElementSet()]) == 1
    mesh.AddLineElement(0, 1)
    mesh.CreateLineElementSet([0])
    assert mesh.MergeLineElementSets([0, 0]) == 1


def test_mirrors_keep_orientation(mesh):
    grid(mesh, 2, 2)
    normals = []
    for e in range(4):
        p = mesh.GetVertexElementsDefinition()[mesh.GetSurfaceElementDefinition(e)]
        normals.append(np.cross(p[1] - p[0], p[2] - p[0]))
    mesh.MirrorSurfaceElementSet(0, 0, 0, 0, 1, 0, 0)
    for e in range(4):
        p = mesh.GetVertexElementsDefinition()[mesh.GetSurfaceElementDefinition(e)]
        n = np.cross(p[1] - p[0], p[2] - p[0])
        assert np.allclose(n, normals[e] * [-1, 1, 1])  # the mirror image of the old normal
    mesh.MirrorElementSets([], [], [0], [], 0, 0, 0, 1, 0, 0)
    mesh.MirrorVolumeElementSet(mesh.CreateVolumeElementSet(), 0, 0, 0, 0, 0, 1)


def test_holes_return_the_first_edge_set_and_the_method_used(mesh):
    patch = grid(mesh, 10, 10)
    for _ in range(3):
        mesh.CreateLineElementSet()
    holes = [circle(mesh, 3.1, 3.2, 1.1, 24), circle(mesh, 7.2, 6.9, 1.2, 24)]
    assert mesh.GetNumberOfLineElementSets() == 5
    first, used = mesh.OpenHolesInSurfaceElementSet(patch, holes, distributions=[0, 0], ratios=[1.0, 1.0],
                                                    method=lp.HoleMethod.Unstructured)
    assert (first, used) == (5, int(lp.HoleMethod.Unstructured))
    assert mesh.GetNumberOfLineElementSets() == 7
    for k, (cx, cy) in enumerate([(3.1, 3.2), (7.2, 6.9)]):
        ends = mesh.GetLineElementsDefinition()[mesh.GetLineElementSetElements(first + k)]
        xyz = mesh.GetVertexElementsDefinition()[ends[:, 0]]
        assert np.allclose(np.hypot(xyz[:, 0] - cx, xyz[:, 1] - cy), [1.1, 1.2][k], atol=0.05)


def test_hole_options_reach_the_library(mesh):
    patch = grid(mesh, 10, 10)
    hole = circle(mesh, 5.1, 4.9, 2.2, 32)
    first, used = mesh.OpenHolesInSurfaceElementSet(patch, [hole], holeRows=[0], coincidentNodes=[True],
                                                    method=lp.HoleMethod.Structured, along=lp.HoleAlong.Width)
    assert used == int(lp.HoleMethod.Structured)
    # With coincident nodes the edge is the curve's own line elements.
    assert mesh.GetLineElementSetElements(first).tolist() == mesh.GetLineElementSetElements(hole).tolist()
