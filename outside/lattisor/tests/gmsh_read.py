#!/usr/bin/env python3
"""Reads a Gmsh mesh file with gmsh's own reader and prints what gmsh found,
one item a line, for the tests to compare with the mesh they exported:

    N <node tag> <x> <y> <z>
    E <element tag> <gmsh element type> <node tags...>
    G <dimension> <physical tag> <name>\t<members...>

Members of a group are element tags, except for dimension 0, whose members
are the node tags of its point elements. Exits with 2 when gmsh cannot read
the file.
"""
import sys

import gmsh


def main(path):
    gmsh.initialize(readConfigFiles=False)
    gmsh.option.setNumber("General.Terminal", 0)
    try:
        gmsh.open(path)
    except Exception as error:  # gmsh reports reading errors as plain exceptions
        print("ERROR", error)
        return 2
    tags, coords, _ = gmsh.model.mesh.getNodes()
    for i, tag in enumerate(tags):
        x, y, z = (float(c) for c in coords[3 * i:3 * i + 3])
        print("N", int(tag), repr(x), repr(y), repr(z))
    types, element_tags, node_tags = gmsh.model.mesh.getElements()
    for gtype, etags, ntags in zip(types, element_tags, node_tags):
        per = len(ntags) // len(etags)
        for i, tag in enumerate(etags):
            print("E", int(tag), int(gtype), " ".join(str(int(n)) for n in ntags[per * i:per * (i + 1)]))
    for dim, ptag in gmsh.model.getPhysicalGroups():
        members = []
        for entity in gmsh.model.getEntitiesForPhysicalGroup(dim, ptag):
            _, etags, ntags = gmsh.model.mesh.getElements(dim, int(entity))
            for e, n in zip(etags, ntags):
                members.extend(int(t) for t in (n if dim == 0 else e))
        name = gmsh.model.getPhysicalName(dim, ptag)
        print("G", dim, ptag, name + "\t" + " ".join(str(m) for m in sorted(members)))
    gmsh.finalize()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
