"""Shared fixtures of the LattisorPython tests."""
import pytest

import LattisorPython as lp


@pytest.fixture
def mesh():
    return lp.Lattisor()


@pytest.fixture
def small(mesh):
    """A unit square of two triangles and a quad beside it, its four edges as
    line elements, and one set of each kind:

        vertices 0 (0,0,0) 1 (1,0,0) 2 (1,1,0) 3 (0,1,0) 4 (2,0,0) 5 (2,1,0)
        lines    0 (0 1) 1 (1 2) 2 (2 3) 3 (3 0)
        surfaces 0 tria (0 1 2) 1 tria (0 2 3) 2 quad (1 4 5 2)
        sets     vertex {0 1}, line {0 1 2 3}, surface {0 1 2}, volume {}
    """
    for xyz in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0)]:
        mesh.AddVertexElement(*xyz)
    for a, b in [(0, 1), (1, 2), (2, 3), (3, 0)]:
        mesh.AddLineElement(a, b)
    mesh.AddTriaSurfaceElement(0, 1, 2)
    mesh.AddTriaSurfaceElement(0, 2, 3)
    mesh.AddQuadSurfaceElement(1, 4, 5, 2)
    mesh.CreateVertexElementSet([0, 1])
    mesh.CreateLineElementSet([0, 1, 2, 3])
    mesh.CreateSurfaceElementSet([0, 1, 2])
    mesh.CreateVolumeElementSet()
    return mesh
