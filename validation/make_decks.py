#!/usr/bin/python3
"""Writes the validation decks: validation/<case>/deck.dat.

Each case folder also holds REFERENCE.md (the problem, its source and the
band) and expect.txt (the checks the validation tests make, with the published
reference values). This script only writes the decks; the meshes are the ones
the references prescribe where they prescribe one, else stated in
REFERENCE.md. Run it from anywhere: python3 validation/make_decks.py
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def g(v):
    return "%.10g" % v


class Deck:
    def __init__(self, title):
        self.lines = ["# " + line for line in title.strip().splitlines()]
        self.nodes = {}

    def add(self, text):
        self.lines.append(text)

    def node(self, nid, x, y, z):
        self.nodes[nid] = (x, y, z)
        self.add("NODE, %d, %s, %s, %s" % (nid, g(x), g(y), g(z)))

    def element(self, eid, kind, prop, nodes):
        self.add("ELEMENT, %d, %s, %d, %s" % (eid, kind, prop, ", ".join(str(n) for n in nodes)))

    def constraint(self, nid, dofs):
        if dofs:
            self.add("CONSTRAINT, %d, %s" % (nid, ", ".join(str(d) for d in sorted(set(dofs)))))

    def force(self, load_set, nid, f):
        self.add("FORCE, %d, %d, %s" % (load_set, nid, ", ".join(g(v) for v in f)))

    def write(self, case):
        folder = os.path.join(HERE, case)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "deck.dat"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


# ---- MacNeal and Harder (1985) shell and beam problems --------------------------------


def straight_cantilever(shape):
    """Length 6, width 0.2, thickness 0.1, E = 1e7, nu = 0.3; six quadrilaterals.
    Load sets: 1 extension, 2 in-plane shear, 3 out-of-plane shear; a unit
    force at the free end, shared by its two nodes."""
    d = Deck("MacNeal-Harder straight cantilever, %s mesh of 6 x 1 quadrilaterals" % shape)
    d.add("MATERIAL, 1, 1.0e7, 0.3, 1e-12\nPROPERTY, 1, SHELL_SECTION, 1, 0.1")
    for i in range(7):
        s = 0.0
        if 0 < i < 6:
            if shape == "trapezoidal":
                s = 0.1 if i % 2 == 1 else -0.1
            elif shape == "parallelogram":
                s = 0.1
        d.node(1 + i, i - s, 0.0, 0.0)   # bottom edge
        d.node(11 + i, i + s, 0.2, 0.0)  # top edge
    for i in range(6):
        d.element(1 + i, "QUAD", 1, [1 + i, 2 + i, 12 + i, 11 + i])
    for n in (1, 11):
        d.constraint(n, range(1, 7))
    for n in (7, 17):
        d.force(1, n, [0.5, 0, 0])
        d.force(2, n, [0, 0.5, 0])
        d.force(3, n, [0, 0, 0.5])
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("straight_cantilever_" + shape)


def curved_beam():
    """Quarter ring, inner radius 4.12, outer 4.32, thickness 0.1, E = 1e7,
    nu = 0.25; 6 x 1 quadrilaterals, clamped at 0 degrees; a unit force at the
    free end (90 degrees): set 1 in-plane (radial, +y), set 2 out-of-plane (+z)."""
    d = Deck("MacNeal-Harder curved beam, 6 x 1 quadrilaterals")
    d.add("MATERIAL, 1, 1.0e7, 0.25, 1e-12\nPROPERTY, 1, SHELL_SECTION, 1, 0.1")
    for i in range(7):
        a = math.radians(15.0 * i)
        d.node(1 + i, 4.12 * math.cos(a), 4.12 * math.sin(a), 0.0)
        d.node(11 + i, 4.32 * math.cos(a), 4.32 * math.sin(a), 0.0)
    for i in range(6):
        d.element(1 + i, "QUAD", 1, [1 + i, 2 + i, 12 + i, 11 + i])
    for n in (1, 11):
        d.constraint(n, range(1, 7))
    for n in (7, 17):
        d.force(1, n, [0, 0.5, 0])
        d.force(2, n, [0, 0, 0.5])
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("curved_beam")


def twisted_beam():
    """Length 12, width 1.1, thickness 0.32, twisted 90 degrees from root to
    tip, E = 29e6, nu = 0.22; 12 x 2 quadrilaterals, clamped root; a unit force
    at the tip shared 1/4, 1/2, 1/4: set 1 in-plane of the tip (z), set 2 out of
    its plane (y)."""
    d = Deck("MacNeal-Harder twisted beam, 12 x 2 quadrilaterals")
    d.add("MATERIAL, 1, 29.0e6, 0.22, 1e-12\nPROPERTY, 1, SHELL_SECTION, 1, 0.32")
    for i in range(13):
        phi = math.radians(90.0 * i / 12)
        for j in range(3):
            s = -0.55 + 0.55 * j
            d.node(1 + i + 100 * j, float(i), s * math.cos(phi), s * math.sin(phi))
    e = 0
    for i in range(12):
        for j in range(2):
            e += 1
            d.element(e, "QUAD", 1, [1 + i + 100 * j, 2 + i + 100 * j, 2 + i + 100 * (j + 1), 1 + i + 100 * (j + 1)])
    for j in range(3):
        d.constraint(1 + 100 * j, range(1, 7))
    for j, share in enumerate((0.25, 0.5, 0.25)):
        d.force(1, 13 + 100 * j, [0, 0, share])
        d.force(2, 13 + 100 * j, [0, share, 0])
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("twisted_beam")


def grid_shell(d, nx, ny, point):
    """Nodes 1 + i + (nx + 1) j at point(i, j); quadrilaterals (i, j)."""
    nid = lambda i, j: 1 + i + (nx + 1) * j
    for j in range(ny + 1):
        for i in range(nx + 1):
            d.node(nid(i, j), *point(i, j))
    for j in range(ny):
        for i in range(nx):
            d.element(1 + i + nx * j, "QUAD", 1, [nid(i, j), nid(i + 1, j), nid(i + 1, j + 1), nid(i, j + 1)])
    return nid


def scordelis_lo(n):
    """Cylindrical roof R = 25, length 50, 80 degree arc, t = 0.25, E = 4.32e8,
    nu = 0; self weight 90 per unit area (density 360 x g = 1); ends on rigid
    diaphragms. Quarter model: x from the midspan (0) to the diaphragm (25),
    angle from the crown (0) to the free edge (40 degrees), n x n quadrilaterals."""
    d = Deck("Scordelis-Lo roof, quarter model, %d x %d quadrilaterals" % (n, n))
    d.add("MATERIAL, 1, 4.32e8, 0.0, 360\nPROPERTY, 1, SHELL_SECTION, 1, 0.25")
    R = 25.0
    point = lambda i, j: (25.0 * i / n, R * math.sin(math.radians(40.0 * j / n)), R * math.cos(math.radians(40.0 * j / n)))
    nid = grid_shell(d, n, n, point)
    for j in range(n + 1):
        for i in range(n + 1):
            dofs = []
            if i == 0:
                dofs += [1, 5, 6]  # symmetry about the midspan plane x = 0
            if i == n:
                dofs += [2, 3]     # rigid diaphragm
            if j == 0:
                dofs += [2, 4, 6]  # symmetry about the crown plane y = 0
            d.constraint(nid(i, j), dofs)
    d.add("GRAVITY, 1, 0, 0, -1\nTASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("scordelis_lo_%dx%d" % (n, n))


def pinched_cylinder(n):
    """Cylinder R = 300, length 600, t = 3, E = 3e6, nu = 0.3, ends on rigid
    diaphragms, pinched by two opposite unit loads at the midspan. Octant:
    x from the midspan (0) to the diaphragm (300), angle from the loaded
    generator (0, at z = R) to 90 degrees (z = 0); load P/4 = 0.25 inward."""
    d = Deck("Pinched cylinder with diaphragms, octant, %d x %d quadrilaterals" % (n, n))
    d.add("MATERIAL, 1, 3.0e6, 0.3, 1e-12\nPROPERTY, 1, SHELL_SECTION, 1, 3.0")
    R = 300.0
    point = lambda i, j: (300.0 * i / n, R * math.sin(math.radians(90.0 * j / n)), R * math.cos(math.radians(90.0 * j / n)))
    nid = grid_shell(d, n, n, point)
    for j in range(n + 1):
        for i in range(n + 1):
            dofs = []
            if i == 0:
                dofs += [1, 5, 6]  # symmetry, plane x = 0
            if i == n:
                dofs += [2, 3]     # rigid diaphragm
            if j == 0:
                dofs += [2, 4, 6]  # symmetry, plane y = 0
            if j == n:
                dofs += [3, 4, 5]  # symmetry, plane z = 0
            d.constraint(nid(i, j), dofs)
    d.force(1, nid(0, 0), [0, 0, -0.25])
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("pinched_cylinder_%dx%d" % (n, n))


def pinched_hemisphere(n):
    """Hemisphere R = 10 with an 18 degree hole at the pole, t = 0.04,
    E = 6.825e7, nu = 0.3, four alternating radial loads of 2 on the equator.
    Quarter model (x >= 0, y >= 0): loads of 1, outward at (R, 0, 0) and inward
    at (0, R, 0); n x n quadrilaterals from the equator to the hole; one node
    held in z against the free rigid motion."""
    d = Deck("Pinched hemisphere with an 18 degree hole, quarter model, %d x %d quadrilaterals" % (n, n))
    d.add("MATERIAL, 1, 6.825e7, 0.3, 1e-12\nPROPERTY, 1, SHELL_SECTION, 1, 0.04")
    R = 10.0

    def point(i, j):
        lon = math.radians(90.0 * i / n)
        lat = math.radians(72.0 * j / n)  # from the equator (0) up to 72 degrees
        return (R * math.cos(lat) * math.cos(lon), R * math.cos(lat) * math.sin(lon), R * math.sin(lat))

    nid = grid_shell(d, n, n, point)
    for j in range(n + 1):
        for i in range(n + 1):
            dofs = []
            if i == 0:
                dofs += [2, 4, 6]  # symmetry, plane y = 0
            if i == n:
                dofs += [1, 5, 6]  # symmetry, plane x = 0
            if i == 0 and j == 0:
                dofs += [3]
            d.constraint(nid(i, j), dofs)
    d.force(1, nid(0, 0), [1.0, 0, 0])
    d.force(1, nid(n, 0), [0, -1.0, 0])
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("pinched_hemisphere_%dx%d" % (n, n))


# ---- NAFEMS linear elastic and free vibration benchmarks --------------------------------


def ellipse_point(i, j, nr, nc):
    """Node of the elliptic annulus between x^2/2000^2 + y^2/1000^2 = 1 and
    x^2/3250^2 + y^2/2750^2 = 1 (mm), quarter x, y >= 0: i from the inner (0)
    to the outer (nr) ellipse, j from the x axis (0) to the y axis (nc)."""
    t = 0.5 * math.pi * j / nc
    a = (2000.0 * math.cos(t), 1000.0 * math.sin(t))
    b = (3250.0 * math.cos(t), 2750.0 * math.sin(t))
    s = i / nr
    return (a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]))


def nafems_le1(nr, nc):
    """Elliptic membrane, plane stress, t = 100 mm, E = 210000 MPa, nu = 0.3,
    outward normal pressure 10 MPa on the outer edge (as consistent nodal
    forces of the straight element edges); nr x nc quadrilaterals on the
    quarter; out-of-plane freedoms held."""
    d = Deck("NAFEMS LE1 elliptic membrane, %d x %d quadrilaterals (mm, N, MPa)" % (nr, nc))
    d.add("MATERIAL, 1, 210000, 0.3, 1e-12\nPROPERTY, 1, SHELL_SECTION, 1, 100")
    nid = lambda i, j: 1 + i + (nr + 1) * j
    for j in range(nc + 1):
        for i in range(nr + 1):
            x, y = ellipse_point(i, j, nr, nc)
            d.node(nid(i, j), x, y, 0.0)
    for j in range(nc):
        for i in range(nr):
            d.element(1 + i + nr * j, "QUAD", 1, [nid(i, j), nid(i + 1, j), nid(i + 1, j + 1), nid(i, j + 1)])
    for j in range(nc + 1):
        for i in range(nr + 1):
            dofs = [3, 4, 5]
            if j == 0:
                dofs += [2]
            if j == nc:
                dofs += [1]
            d.constraint(nid(i, j), dofs)
    force = {}
    for j in range(nc):
        ax, ay = ellipse_point(nr, j, nr, nc)
        bx, by = ellipse_point(nr, j + 1, nr, nc)
        # Outward normal of the edge from a to b (counterclockwise): (dy, -dx).
        fx, fy = 10.0 * 100.0 * (by - ay), -10.0 * 100.0 * (bx - ax)
        for k in (j, j + 1):
            f = force.setdefault(k, [0.0, 0.0])
            f[0] += 0.5 * fx
            f[1] += 0.5 * fy
    for j in sorted(force):
        d.force(1, nid(nr, j), [force[j][0], force[j][1], 0])
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("nafems_le1")


def nafems_le10(nr, nc, nz):
    """Thick elliptic plate with an elliptic hole: the LE1 annulus, 600 mm
    thick (z from -300 to 300), E = 210000 MPa, nu = 0.3, pressure 1 MPa on
    the upper face. Symmetry on the planes y = 0 and x = 0; the outer curved
    face held in x and y, its mid-plane line also in z. nr x nc x nz hexahedra."""
    d = Deck("NAFEMS LE10 thick plate, %d x %d x %d hexahedra (mm, N, MPa)" % (nr, nc, nz))
    d.add("MATERIAL, 1, 210000, 0.3, 1e-12\nPROPERTY, 1, SOLID_SECTION, 1")
    nid = lambda i, j, k: 1 + i + (nr + 1) * (j + (nc + 1) * k)
    for k in range(nz + 1):
        z = -300.0 + 600.0 * k / nz
        for j in range(nc + 1):
            for i in range(nr + 1):
                x, y = ellipse_point(i, j, nr, nc)
                d.node(nid(i, j, k), x, y, z)
    e = 0
    top = []
    for k in range(nz):
        for j in range(nc):
            for i in range(nr):
                e += 1
                d.element(e, "HEXA", 1, [nid(i, j, k), nid(i + 1, j, k), nid(i + 1, j + 1, k), nid(i, j + 1, k),
                                         nid(i, j, k + 1), nid(i + 1, j, k + 1), nid(i + 1, j + 1, k + 1), nid(i, j + 1, k + 1)])
                if k == nz - 1:
                    top.append(e)
    for k in range(nz + 1):
        for j in range(nc + 1):
            for i in range(nr + 1):
                dofs = []
                if j == 0:
                    dofs += [2]
                if j == nc:
                    dofs += [1]
                if i == nr:
                    dofs += [1, 2]
                    if 2 * k == nz:
                        dofs += [3]
                d.constraint(nid(i, j, k), dofs)
    for e in top:
        d.add("PRESSURE, 1, %d, 2, 1.0" % e)  # face 2: nodes 5-8, the upper face
    d.add("TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT")
    d.write("nafems_le10")


def nafems_fv32(nx, ny):
    """Cantilevered tapered membrane: x from 0 to 10 m, y from 0.2 x to
    5 - 0.2 x (5 m at the clamped root, 1 m at the tip), t = 0.05 m,
    E = 200 GPa, nu = 0.3, rho = 8000 kg/m^3, plane stress (out-of-plane
    freedoms held); nx x ny quadrilaterals."""
    d = Deck("NAFEMS FV32 cantilevered tapered membrane, %d x %d quadrilaterals (m, N, kg)" % (nx, ny))
    d.add("MATERIAL, 1, 200e9, 0.3, 8000\nPROPERTY, 1, SHELL_SECTION, 1, 0.05")
    point = lambda i, j: (10.0 * i / nx, 0.2 * (10.0 * i / nx) + (5.0 - 0.4 * (10.0 * i / nx)) * j / ny, 0.0)
    nid = grid_shell(d, nx, ny, point)
    for j in range(ny + 1):
        for i in range(nx + 1):
            d.constraint(nid(i, j), [3, 4, 5] + ([1, 2] if i == 0 else []))
    d.add("TASK, NATURAL_FREQUENCIES, 6, 0, 0")
    d.write("nafems_fv32")


# ---- Buckling ----------------------------------------------------------------------------


def euler_column(support):
    """Steel column along z, length 1000 mm, square 20 x 20 mm section
    (I = 13333.3 mm^4), E = 210000 MPa, ten beam elements, a unit compressive
    force at the top. pinned: both ends held laterally; fixed_free: clamped base,
    free top."""
    d = Deck("Euler column, %s, 10 beam elements" % support.replace("_", "-"))
    d.add("MATERIAL, 1, 210000, 0.3, 7.85e-9")
    d.add("PROPERTY, 1, BEAM_SECTION, 1, -10, -10, 10, -10, 10, 10, -10, 10, -10, -10")
    for i in range(11):
        d.node(1 + i, 0.0, 0.0, 100.0 * i)
    for i in range(10):
        d.add("ELEMENT, %d, BEAM, 1, %d, %d, 1, 0, 0" % (1 + i, 1 + i, 2 + i))
    if support == "pinned":
        d.constraint(1, [1, 2, 3, 6])
        d.constraint(11, [1, 2])
    else:
        d.constraint(1, range(1, 7))
    d.force(1, 11, [0, 0, -1.0])
    d.add("TASK, LINEAR_BUCKLING, 2, 0, 0")
    d.write("euler_column_" + support)


def plate_buckling(n):
    """Simply supported square plate 1000 x 1000 x 10 mm, E = 210000 MPa,
    nu = 0.3, uniform compression N_x = 1 N/mm on the edge x = a (edge x = 0
    held in x); n x n quadrilaterals."""
    d = Deck("Simply supported square plate in uniaxial compression, %d x %d quadrilaterals" % (n, n))
    d.add("MATERIAL, 1, 210000, 0.3, 7.85e-9\nPROPERTY, 1, SHELL_SECTION, 1, 10")
    nid = grid_shell(d, n, n, lambda i, j: (1000.0 * i / n, 1000.0 * j / n, 0.0))
    for j in range(n + 1):
        for i in range(n + 1):
            dofs = []
            if i in (0, n) or j in (0, n):
                dofs += [3]
            if i == 0:
                dofs += [1]
            if i == 0 and j == 0:
                dofs += [2]
            d.constraint(nid(i, j), dofs)
    for j in range(n + 1):
        share = 1000.0 / n * (0.5 if j in (0, n) else 1.0)
        d.force(1, nid(n, j), [-share, 0, 0])
    d.add("TASK, LINEAR_BUCKLING, 1, 0, 0")
    d.write("plate_buckling_%dx%d" % (n, n))


def plate_modes(nx, ny):
    """Simply supported rectangular plate 500 x 400 x 2 mm (the wing box's skin
    panel between two ribs), aluminium E = 71700 MPa, nu = 0.33, rho = 2.81e-9
    t/mm^3; w = 0 and the in-plane freedoms held on every edge; nx x ny
    quadrilaterals (the wing box has 10 along its chord)."""
    d = Deck("Simply supported rectangular plate, free vibration, %d x %d quadrilaterals" % (nx, ny))
    d.add("MATERIAL, 1, 71700, 0.33, 2.81e-9\nPROPERTY, 1, SHELL_SECTION, 1, 2")
    nid = grid_shell(d, nx, ny, lambda i, j: (500.0 * i / nx, 400.0 * j / ny, 0.0))
    for j in range(ny + 1):
        for i in range(nx + 1):
            if i in (0, nx) or j in (0, ny):
                d.constraint(nid(i, j), [1, 2, 3])
    d.add("TASK, NATURAL_FREQUENCIES, 4, 0, 1000")
    d.write("plate_modes_%dx%d" % (nx, ny))


def free_plate(n, kind):
    """Free square plate 600 x 600 x 2 mm, aluminium E = 70000 MPa, nu = 0.3,
    rho = 2.7e-9 t/mm^3, held by nothing: six rigid-body modes at zero, then
    the elastic modes. n x n quadrilaterals, or each split into two triangles
    along its diagonal."""
    title = "Free square plate, free vibration, %d x %d %s" % (n, n, "quadrilaterals" if kind == "QUAD" else "triangle pairs")
    d = Deck(title)
    d.add("MATERIAL, 1, 70000, 0.3, 2.7e-9\nPROPERTY, 1, SHELL_SECTION, 1, 2")
    nid = lambda i, j: 1 + i + (n + 1) * j
    for j in range(n + 1):
        for i in range(n + 1):
            d.node(nid(i, j), 600.0 * i / n, 600.0 * j / n, 0.0)
    e = 1
    for j in range(n):
        for i in range(n):
            c = [nid(i, j), nid(i + 1, j), nid(i + 1, j + 1), nid(i, j + 1)]
            if kind == "QUAD":
                d.element(e, "QUAD", 1, c)
                e += 1
            else:
                d.element(e, "TRIA", 1, [c[0], c[1], c[2]])
                d.element(e + 1, "TRIA", 1, [c[0], c[2], c[3]])
                e += 2
    d.add("TASK, NATURAL_FREQUENCIES, 10, 0, 0")
    d.write("free_plate_%s_%dx%d" % (kind.lower(), n, n))


# ---- Single degree of freedom transients -------------------------------------------------


def sdof(name, scheme, damping):
    """A point mass of 1 t on a massless steel rod (E = 210000 MPa, 10 x 10 mm,
    1000 mm long): k = EA/L = 21000 N/mm, omega = sqrt(k/m) = 144.914 rad/s,
    f = 23.064 Hz, T = 43.358 ms. A force of 1000 N applied at t = 0 and held
    (the static displacement 0.047619 mm); step dt = T/100, two periods (or
    six when damped)."""
    d = Deck("Single degree of freedom: a mass on a rod, %s scheme%s" %
             (scheme.lower().replace("_", "-"), ", structural damping G = 0.1 at W3 = f" if damping else ""))
    d.add("MATERIAL, 1, 210000, 0.3, 1e-15")
    d.add("PROPERTY, 1, BEAM_SECTION, 1, -5, -5, 5, -5, 5, 5, -5, 5, -5, -5")
    d.add("PROPERTY, 2, POINT_MASS, 1.0, 0, 0, 0")
    d.node(1, 0.0, 0.0, 0.0)
    d.node(2, 1000.0, 0.0, 0.0)
    d.add("ELEMENT, 1, BEAM, 1, 1, 2, 0, 0, 1")
    d.add("ELEMENT, 2, POINT_MASS, 2, 2")
    d.constraint(1, range(1, 7))
    d.constraint(2, range(2, 7))
    T = 2.0 * math.pi / math.sqrt(21000.0)
    dt = T / 100.0
    duration = (6.0 if damping else 2.0) * T + 0.5 * dt
    f = math.sqrt(21000.0) / (2.0 * math.pi)
    task = "TASK, TRANSIENT_RESPONSE, %s, %s" % (g(duration), g(dt))
    if damping:
        task += ", 0.1, %s" % g(f)
    d.add(task)
    d.add("TRANSIENT_SCHEME, %s" % scheme)
    d.add("TIME_FORCE, 2, 1, 0, 1000, 1, 1000")
    d.add("RESULTS, DISPLACEMENT")
    d.write(name)


def main():
    for shape in ("rectangular", "trapezoidal", "parallelogram"):
        straight_cantilever(shape)
    curved_beam()
    twisted_beam()
    for n in (8, 16):
        scordelis_lo(n)
        pinched_hemisphere(n)
    pinched_cylinder(16)
    pinched_cylinder(32)
    nafems_le1(12, 24)
    nafems_le10(12, 24, 6)
    nafems_fv32(16, 8)
    euler_column("pinned")
    euler_column("fixed_free")
    plate_buckling(16)
    plate_modes(10, 8)
    free_plate(60, "QUAD")
    free_plate(60, "TRIA")
    sdof("sdof_three_level", "THREE_LEVEL", False)
    sdof("sdof_newmark", "NEWMARK, 1", False)
    sdof("sdof_damped", "THREE_LEVEL", True)


if __name__ == "__main__":
    main()
