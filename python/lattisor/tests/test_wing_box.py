"""A small wing box made through the module from start to end: the section's
vertices and lines, skins and spars extruded along the span, sets, an access
hole in the lower skin, the left wing as a mirrored copy joined at the root,
and a Gmsh file that gmsh's own reader reads back."""
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import LattisorPython as lp

CHORD, HEIGHT, SPAN = 1.0, 0.2, 4.0
NX, NZ, NY = 10, 2, 40  # elements along the chord, the height and the span


def chain(mesh, points):
    """Line elements through existing vertices, as one line set."""
    return mesh.CreateLineElementSet([mesh.AddLineElement(a, b) for a, b in zip(points, points[1:])])


def read_with_gmsh(path):
    """Nodes, elements and physical groups as gmsh's own reader sees them."""
    reader = os.environ.get("LATTISOR_PYTHON_GMSH_READER", "")
    if not reader or subprocess.run([sys.executable, "-c", "import gmsh"], capture_output=True).returncode:
        pytest.skip("gmsh's Python module is not installed")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONPATH")}
    out = subprocess.run([sys.executable, reader, path], capture_output=True, text=True, env=env, check=True).stdout
    nodes, elements, groups = {}, {}, {}
    for line in out.splitlines():
        kind, rest = line.split(" ", 1)
        if kind == "N":
            tag, x, y, z = rest.split()
            nodes[int(tag)] = (float(x), float(y), float(z))
        elif kind == "E":
            tag, gtype, *ns = rest.split()
            elements[int(tag)] = (int(gtype), [int(n) for n in ns])
        elif kind == "G":
            head, members = rest.split("\t")
            dim, _, name = head.split(" ", 2)
            groups[name] = (int(dim), [int(m) for m in members.split()])
    return nodes, elements, groups


def test_wing_box(tmp_path):
    mesh = lp.Lattisor()
    # The root section in the plane y = 0, counter-clockwise seen from +y:
    # lower skin, rear spar, upper skin, front spar.
    loop = [(CHORD * i / NX, 0.0) for i in range(NX)] + [(CHORD, HEIGHT * k / NZ) for k in range(NZ)] + \
           [(CHORD * (NX - i) / NX, HEIGHT) for i in range(NX)] + [(0.0, HEIGHT * (NZ - k) / NZ) for k in range(NZ)]
    ids = [mesh.AddVertexElement(x, 0.0, z) for x, z in loop]
    n = len(ids)
    assert n == 2 * (NX + NZ)
    lower = chain(mesh, ids[0:NX + 1])
    rear = chain(mesh, ids[NX:NX + NZ + 1])
    upper = chain(mesh, ids[NX + NZ:2 * NX + NZ + 1])
    front = chain(mesh, ids[2 * NX + NZ:] + ids[:1])
    assert mesh.GetNumberOfLineElements() == n

    lines_before = mesh.GetNumberOfLineElementSets()
    skins_and_spars = [mesh.CreateSurfaceElementSetFromLineExtrusion(s, [0, 1, 0], SPAN, NY)
                       for s in (lower, rear, upper, front)]
    assert skins_and_spars == [0, 1, 2, 3]
    # Each open chain also gets its opposite edge and two side edges.
    assert mesh.GetNumberOfLineElementSets() == lines_before + 4 * 3
    assert [mesh.GetNumberOfSurfaceElementsInSet(s) for s in skins_and_spars] == [NX * NY, NZ * NY, NX * NY, NZ * NY]
    # Each extrusion made its own vertices along the four corners of the box;
    # merging coincident vertices joins them, keeping every element.
    before = mesh.GetNumberOfVertexElements()
    elements = mesh.GetNumberOfSurfaceElements()
    assert mesh.MergeCoincidentVertexElements(1e-6) == 0
    assert before - mesh.GetNumberOfVertexElements() == 4 * NY
    assert mesh.GetNumberOfSurfaceElements() == elements
    assert mesh.GetNumberOfVertexElements() == n * (NY + 1)
    skins = mesh.MergeSurfaceElementSets([skins_and_spars[0], skins_and_spars[2]])
    spars = mesh.MergeSurfaceElementSets([skins_and_spars[1], skins_and_spars[3]])

    # An access hole of radius 0.15 in the lower skin at mid-chord, 2 from the root.
    first = mesh.GetNumberOfVertexElements()
    for k in range(24):
        a = 2 * math.pi * k / 24
        mesh.AddVertexElement(0.5 + 0.15 * math.cos(a), 2.0 + 0.15 * math.sin(a), 0.0)
    curve = mesh.CreateLineElementSet([mesh.AddLineElement(first + k, first + (k + 1) % 24) for k in range(24)])
    edge, used = mesh.OpenHolesInSurfaceElementSet(skins_and_spars[0], [curve])
    assert used in (int(lp.HoleMethod.Structured), int(lp.HoleMethod.Unstructured))
    assert edge == curve + 1 == mesh.GetNumberOfLineElementSets() - 1
    # Watertight: each hole-edge line borders exactly one lower-skin element.
    uses = {}
    for e in mesh.GetSurfaceElementSetElements(skins_and_spars[0]):
        corners = mesh.GetSurfaceElementDefinition(e).tolist()
        for a, b in zip(corners, corners[1:] + corners[:1]):
            uses[frozenset((a, b))] = uses.get(frozenset((a, b)), 0) + 1
    for line in mesh.GetLineElementSetElements(edge):
        assert uses[frozenset(mesh.GetLineElementDefinition(line).tolist())] == 1

    # The left wing: a copy of the box mirrored across the root plane, joined
    # to the right wing at the root by merging coincident vertices.
    right_vertices = mesh.GetNumberOfVertexElements()
    surfaces = mesh.GetNumberOfSurfaceElements()
    vertex_sets, line_sets, surface_sets, volume_sets = mesh.CopyElementSets(surfaceSets=[skins, spars],
                                                                            lineSets=[edge])
    assert surface_sets == [mesh.GetNumberOfSurfaceElementSets() - 2, mesh.GetNumberOfSurfaceElementSets() - 1]
    mesh.MirrorElementSets([], line_sets, surface_sets, [], 0, 0, 0, 0, 1, 0)
    copied = mesh.GetNumberOfVertexElements() - right_vertices
    root = np.flatnonzero(mesh.GetVertexElementsDefinition()[:, 1] == 0.0)
    assert len(root) == 2 * n
    assert mesh.MergeCoincidentVertexElements(1e-9, mesh.CreateVertexElementSet(root)) == 0
    assert mesh.GetNumberOfVertexElements() == right_vertices + copied - n  # the root section is shared
    assert mesh.GetNumberOfSurfaceElements() == 2 * surfaces
    y = mesh.GetVertexElementsDefinition()[:, 1]
    assert y.min() == -SPAN and y.max() == SPAN
    for e in mesh.GetSurfaceElementSetElements(surface_sets[0])[:5]:
        p = mesh.GetVertexElementsDefinition()[mesh.GetSurfaceElementDefinition(e)]
        assert (p[:, 1] <= 0).all()

    # Export and read back.
    path = str(tmp_path / "wing_box.msh")
    names = [None] * mesh.GetNumberOfLineElementSets()
    names[edge] = "access_hole"
    surface_names = [None] * mesh.GetNumberOfSurfaceElementSets()
    surface_names[skins], surface_names[spars] = "right_skins", "right_spars"
    surface_names[surface_sets[0]], surface_names[surface_sets[1]] = "left_skins", "left_spars"
    mesh.ExportToMSH(path, vertexSetNames=[None], lineSetNames=names, surfaceSetNames=surface_names,
                     comment="wing box from the LattisorPython tests")
    nodes, elements, groups = read_with_gmsh(path)
    xyz = mesh.GetVertexElementsDefinition()
    assert len(nodes) == len(xyz)
    for tag, p in nodes.items():
        assert p == tuple(xyz[tag - 1])
    counts = {}
    for gtype, _ in elements.values():
        counts[gtype] = counts.get(gtype, 0) + 1
    tria = sum(mesh.GetSurfaceElementType(e) == 0 for e in range(mesh.GetNumberOfSurfaceElements()))
    assert counts.get(2, 0) == tria
    assert counts.get(3, 0) == mesh.GetNumberOfSurfaceElements() - tria
    assert counts.get(1, 0) == mesh.GetNumberOfLineElements()
    assert sorted(groups) == ["access_hole", "left_skins", "left_spars", "right_skins", "right_spars"]
    assert len(groups["access_hole"][1]) == mesh.GetNumberOfLineElementsInSet(edge)
    assert len(groups["left_skins"][1]) == mesh.GetNumberOfSurfaceElementsInSet(skins)
    assert groups["right_spars"][0] == 2
