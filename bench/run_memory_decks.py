#!/usr/bin/python3
"""ZeltoSolver decks of the models whose peak memory the run estimate
(Tarvolen/core/tasks/RunMemory.h) was set from, besides bench/peer_bench's:

  cylinder N        a cylinder of radius 500 mm, 2000 mm long, 2 mm aluminium,
                    N QUAD shells along and 2N around, clamped at one end
                    (12 N^2 equations)
  grillage N        N x N nodes 100 mm apart in a plane, beams of a 20 x 20 mm
                    steel section both ways, clamped along one edge
                    (6 N (N - 1) equations)
  tower MxL         a braced space frame of beams: M x M nodes a level 500 mm
                    apart, L levels, columns, level beams and one diagonal per
                    face and bay, clamped at its foot
  block NXxNYxNZ    peer_bench's steel block of 10 mm HEXA elements, clamped
                    at x = 0 (3 (NX (NY + 1) (NZ + 1)) equations)

and the analysis: static (a load on the free end, or the grillage's own
plane loaded across), modal (the 20 lowest natural frequencies) or buckling
(the 10 lowest buckling modes under an end compression).

Usage: run_memory_decks.py MODEL SIZE static|modal|buckling DECK
then:  /usr/bin/time -v build/zelto_solver/ZeltoSolver job=DECK --quiet
       (its "Maximum resident set size" is the peak)
"""
import math
import sys

BEAM = "PROPERTY, 1, BEAM_SECTION, 1, -10,-10, 10,-10, 10,10, -10,10, -10,-10"


def task(kind):
    if kind == "static":
        return "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT\n"
    if kind == "modal":
        return "TASK, NATURAL_FREQUENCIES, 20, 0, 0\nRESULTS, EIGENVECTOR\n"
    return "TASK, LINEAR_BUCKLING, 10, 0, 0\nRESULTS, EIGENVECTOR\n"


def cylinder(n, kind):
    around = 2 * n
    lines = ["MATERIAL, 1, 70000, 0.3, 2.7e-9", "PROPERTY, 1, SHELL_SECTION, 1, 2"]
    nid = lambda i, j: 1 + (i % around) + around * j
    for j in range(n + 1):
        for i in range(around):
            a = 2 * math.pi * i / around
            lines.append("NODE, %d, %.9g, %.9g, %.9g" % (nid(i, j), 500 * math.cos(a), 500 * math.sin(a), 2000.0 * j / n))
    e = 0
    for j in range(n):
        for i in range(around):
            e += 1
            lines.append("ELEMENT, %d, QUAD, 1, %d, %d, %d, %d" % (e, nid(i, j), nid(i + 1, j), nid(i + 1, j + 1), nid(i, j + 1)))
    lines += ["CONSTRAINT, %d, 1, 2, 3, 4, 5, 6" % nid(i, 0) for i in range(around)]
    if kind != "modal":
        lines += ["FORCE, 1, %d, 0, 0, -10" % nid(i, n) for i in range(around)]
    return lines


def grillage(n, kind):
    lines = ["MATERIAL, 1, 210000, 0.3, 7.85e-9", BEAM]
    nid = lambda i, j: 1 + i + n * j
    for j in range(n):
        for i in range(n):
            lines.append("NODE, %d, %g, %g, 0" % (nid(i, j), 100.0 * i, 100.0 * j))
    e = 0
    for j in range(n):
        for i in range(n):
            for a, b in ((i + 1, j), (i, j + 1)):
                if a < n and b < n:
                    e += 1
                    lines.append("ELEMENT, %d, BEAM, 1, %d, %d, 0, 0, 1" % (e, nid(i, j), nid(a, b)))
    lines += ["CONSTRAINT, %d, 1, 2, 3, 4, 5, 6" % nid(0, j) for j in range(n)]
    if kind == "static":
        lines += ["FORCE, 1, %d, 0, 0, -1" % nid(i, j) for j in range(n) for i in range(n)]
    elif kind == "buckling":
        lines += ["FORCE, 1, %d, -100, 0, 0" % nid(n - 1, j) for j in range(n)]
    return lines


def tower(m, levels, kind):
    lines = ["MATERIAL, 1, 210000, 0.3, 7.85e-9", BEAM]
    nid = lambda i, j, k: 1 + i + m * (j + m * k)
    for k in range(levels + 1):
        for j in range(m):
            for i in range(m):
                lines.append("NODE, %d, %g, %g, %g" % (nid(i, j, k), 500.0 * i, 500.0 * j, 500.0 * k))
    beams = []
    for k in range(levels + 1):
        for j in range(m):
            for i in range(m):
                if i + 1 < m:
                    beams.append((nid(i, j, k), nid(i + 1, j, k), "0, 0, 1"))
                if j + 1 < m:
                    beams.append((nid(i, j, k), nid(i, j + 1, k), "0, 0, 1"))
                if k < levels:
                    beams.append((nid(i, j, k), nid(i, j, k + 1), "1, 0, 0"))
                    if i + 1 < m:
                        beams.append((nid(i, j, k), nid(i + 1, j, k + 1), "0, 1, 0"))
                    if j + 1 < m:
                        beams.append((nid(i, j, k), nid(i, j + 1, k + 1), "1, 0, 0"))
    lines += ["ELEMENT, %d, BEAM, 1, %d, %d, %s" % (e + 1, a, b, up) for e, (a, b, up) in enumerate(beams)]
    lines += ["CONSTRAINT, %d, 1, 2, 3, 4, 5, 6" % nid(i, j, 0) for j in range(m) for i in range(m)]
    if kind != "modal":
        lines += ["FORCE, 1, %d, 0, 0, -1000" % nid(i, j, levels) for j in range(m) for i in range(m)]
    return lines


def block(nx, ny, nz, kind):
    lines = ["MATERIAL, 1, 210000, 0.3, 7.85e-9", "PROPERTY, 1, SOLID_SECTION, 1"]
    nid = lambda i, j, k: 1 + i + (nx + 1) * (j + (ny + 1) * k)
    for k in range(nz + 1):
        for j in range(ny + 1):
            for i in range(nx + 1):
                lines.append("NODE, %d, %g, %g, %g" % (nid(i, j, k), 10.0 * i, 10.0 * j, 10.0 * k))
    e = 0
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                e += 1
                h = (nid(i, j, k), nid(i + 1, j, k), nid(i + 1, j + 1, k), nid(i, j + 1, k),
                     nid(i, j, k + 1), nid(i + 1, j, k + 1), nid(i + 1, j + 1, k + 1), nid(i, j + 1, k + 1))
                lines.append("ELEMENT, %d, HEXA, 1, %s" % (e, ", ".join(map(str, h))))
    lines += ["CONSTRAINT, %d, 1, 2, 3" % nid(0, j, k) for k in range(nz + 1) for j in range(ny + 1)]
    if kind != "modal":
        lines += ["FORCE, 1, %d, -1000, 0, 0" % nid(nx, j, k) for k in range(nz + 1) for j in range(ny + 1)]
    return lines


def main(argv):
    if len(argv) != 5 or argv[3] not in ("static", "modal", "buckling"):
        sys.stderr.write(__doc__)
        return 2
    model, size, kind, path = argv[1:]
    try:
        if model == "cylinder":
            lines = cylinder(int(size), kind)
        elif model == "grillage":
            lines = grillage(int(size), kind)
        elif model == "tower":
            m, levels = map(int, size.split("x"))
            lines = tower(m, levels, kind)
        elif model == "block":
            lines = block(*map(int, size.split("x")), kind)
        else:
            raise ValueError("unknown model " + model)
    except (ValueError, TypeError) as e:
        sys.stderr.write("%s\n\n%s" % (e, __doc__))
        return 2
    with open(path, "w") as deck:
        deck.write("\n".join(lines) + "\n" + task(kind))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
