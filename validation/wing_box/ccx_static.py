#!/usr/bin/python3
"""CalculiX on the wing box's static export, as written and with quadratic shells.

Reads the Abaqus file that the check mode exports for the wing box's linear
static task (`--export wb.inp`), adds node print requests, and runs ccx on it
twice: as written (S4 and S3 shells) and with every shell made quadratic on
the same nodes (a node added at the middle of each edge: S8R and S6), the
supports copied to the new nodes of supported edges. Prints, per step, the
largest vertical displacement (value and place) and the mean over the tip
rib's nodes.

CalculiX expands each shell into a layer of solid elements; the linear ones
are far too stiff in plate bending on meshes this coarse, which the tip's
box bending hardly feels but the skin panels' own sag between the ribs does.

With --frequencies it solves instead the six lowest natural frequencies of
the same model under the first step's supports, as exported, with quadratic
shells, and on the mesh split 2 x 2 (each shell into four) with linear and
with quadratic shells.

Usage: /usr/bin/python3 validation/wing_box/ccx_static.py [--frequencies] wb.inp [workdir]
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np


def read_blocks(path):
    """The file as (keyword line, data lines) pairs."""
    blocks, current = [], None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("**"):
                continue
            if line.startswith("*"):
                current = [line, []]
                blocks.append(current)
            elif current is not None and line.strip():
                current[1].append(line)
    return blocks


def keyword(line):
    return line.split(",")[0].strip().upper()


class NewNodes:
    """The node table of the blocks with the nodes a finer mesh adds,
    numbered on from the largest, each edge's middle made once."""

    def __init__(self, blocks):
        self.nodes = node_table(blocks)
        self.next_id = max(self.nodes) + 1
        self.middle = {}  # (smaller, larger node) -> the edge's middle node

    def add(self, x):
        self.nodes[self.next_id] = x
        self.next_id += 1
        return self.next_id - 1

    def mid(self, a, b):
        key = (min(a, b), max(a, b))
        if key not in self.middle:
            self.middle[key] = self.add(0.5 * (self.nodes[a] + self.nodes[b]))
        return self.middle[key]

    def edge_middles(self, corners):
        """The middles of a polygon's edges, from corner 0 to 1 on."""
        return [self.mid(corners[i], corners[(i + 1) % len(corners)]) for i in range(len(corners))]

    def supports(self, data):
        """A *BOUNDARY block's rows with each row of an edge's first node
        copied to the edge's middle when both its nodes are supported."""
        fixed = {}
        for l in data:
            fixed.setdefault(int(l.split(",")[0]), []).append(l)
        rows = list(data)
        for (a, b), m in self.middle.items():
            if a in fixed and b in fixed:
                rows += [re.sub(r"^\s*\d+", str(m), l) for l in fixed[a]]
        return rows

    def written_into(self, out):
        """Every *NODE block of out given the whole table."""
        for block in out:
            if keyword(block[0]) == "*NODE":
                block[1] = [f"{n}, {x[0]:.9g}, {x[1]:.9g}, {x[2]:.9g}" for n, x in sorted(self.nodes.items())]
        return out


def quadratic(blocks):
    """The blocks with S4 -> S8R and S3 -> S6 (mid-edge nodes added)."""
    table = NewNodes(blocks)
    out = []
    for head, data in blocks:
        if keyword(head) == "*ELEMENT":
            kind = re.search(r"TYPE=(\w+)", head, re.I).group(1).upper()
            rows = []
            for l in data:
                a = [int(x) for x in l.split(",")]
                corners = a[1:]
                rows.append(", ".join(str(x) for x in [a[0]] + corners + table.edge_middles(corners)))
            new = {"S4": "S8R", "S3": "S6"}.get(kind)
            if new is None:
                raise SystemExit(f"element type {kind} not handled")
            out.append([re.sub(r"TYPE=\w+", "TYPE=" + new, head, flags=re.I), rows])
        elif keyword(head) == "*BOUNDARY":
            out.append([head, table.supports(data)])
        else:
            out.append([head, data])
    return table.written_into(out), table.nodes


def refined(blocks):
    """The blocks with every S4 split into four S4 and every S3 into four S3
    (nodes added at the edges' and the quadrilaterals' middles), supports
    copied to the new nodes of supported edges. Flat panels stay exact; a
    curved edge (a rib's hole) keeps its coarse polygon."""
    table = NewNodes(blocks)
    out, next_element = [], 1
    for head, data in blocks:
        if keyword(head) == "*ELEMENT":
            rows = []
            for l in data:
                c = [int(x) for x in l.split(",")][1:]
                m = table.edge_middles(c)
                if len(c) == 4:
                    centre = table.add(0.25 * sum(table.nodes[k] for k in c))
                    parts = [[c[0], m[0], centre, m[3]], [m[0], c[1], m[1], centre],
                             [centre, m[1], c[2], m[2]], [m[3], centre, m[2], c[3]]]
                else:
                    parts = [[c[0], m[0], m[2]], [m[0], c[1], m[1]], [m[2], m[1], c[2]], [m[0], m[1], m[2]]]
                for part in parts:
                    rows.append(", ".join(str(x) for x in [next_element] + part))
                    next_element += 1
            out.append([head, rows])
        elif keyword(head) == "*ELSET":
            continue  # element numbers change: the sets are written again below
        elif keyword(head) == "*BOUNDARY":
            out.append([head, table.supports(data)])
        else:
            out.append([head, data])
    table.written_into(out)
    # The gravity set: every element.
    at = next(i for i, b in enumerate(out) if keyword(b[0]) == "*MATERIAL")
    ids = list(range(1, next_element))
    out.insert(at, ["*ELSET, ELSET=ALL_ELEMENTS", [", ".join(map(str, ids[i:i + 10])) for i in range(0, len(ids), 10)]])
    return out


def frequency_steps(blocks, modes=6):
    """The model of the blocks with one step: the lowest natural
    frequencies under the supports of the first step."""
    out, support, in_step = [], None, False
    for head, data in blocks:
        k = keyword(head)
        if k == "*STEP":
            in_step = True
        if not in_step:
            out.append([head, data])
        elif k == "*BOUNDARY" and support is None:
            support = data
    out += [["*STEP", []], ["*FREQUENCY", [str(modes)]], ["*BOUNDARY", support or []], ["*END STEP", []]]
    return out


def run_ccx(blocks, name, workdir):
    """The blocks written to <workdir>/<name>.inp and solved by ccx; the text
    of the .dat file it writes."""
    write(blocks, os.path.join(workdir, name + ".inp"))
    subprocess.run(["ccx", "-i", name], cwd=workdir, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, OMP_NUM_THREADS=os.environ.get("OMP_NUM_THREADS", "2")))
    with open(os.path.join(workdir, name + ".dat")) as f:
        return f.read()


def frequencies(blocks, name, workdir):
    text = run_ccx(blocks, name, workdir)
    part = text.split("E I G E N V A L U E   O U T P U T")[1]
    hz = []
    for l in part.splitlines():
        a = l.split()
        if len(a) == 5 and a[0].isdigit():
            hz.append(float(a[3]))
    return hz


def with_prints(blocks, last_node):
    out = []
    for head, data in blocks:
        if keyword(head) == "*MATERIAL" and not any(keyword(h) == "*NSET" and "NPRINT" in h for h, _ in out):
            out.append(["*NSET, NSET=NPRINT, GENERATE", [f"1, {last_node}"]])
        out.append([head, data])
        if keyword(head) == "*STATIC":
            out.append(["*NODE PRINT, NSET=NPRINT", ["U"]])
    return out


def write(blocks, path):
    with open(path, "w") as f:
        for head, data in blocks:
            f.write(head + "\n")
            for l in data:
                f.write(l + "\n")


def node_table(blocks):
    nodes = {}
    for head, data in blocks:
        if keyword(head) == "*NODE":
            for l in data:
                a = l.split(",")
                nodes[int(a[0])] = np.array([float(x) for x in a[1:4]])
    return nodes


def solve(blocks, name, workdir):
    nodes = node_table(blocks)
    text = run_ccx(with_prints(blocks, max(nodes)), name, workdir)
    steps = []
    for part in text.split("displacements")[1:]:
        u = {}
        for l in part.splitlines()[1:]:
            a = l.split()
            if len(a) != 4:
                if u:
                    break
                continue
            u[int(a[0])] = [float(x) for x in a[1:]]
        steps.append(u)
    return nodes, steps


def report(label, nodes, steps, corner_nodes):
    for s, u in enumerate(steps, 1):
        ids = [n for n in u if n in corner_nodes]
        w = np.array([u[n][2] for n in ids])
        i = int(np.argmax(np.abs(w)))
        ymax = max(nodes[n][1] for n in ids)
        tip = [u[n][2] for n in ids if abs(nodes[n][1] - ymax) < 1e-6]
        x = nodes[ids[i]]
        print(f"| {label} | {s} | {w[i]:.4f} | ({x[0]:.1f}, {x[1]:.1f}, {x[2]:.1f}) | {np.mean(tip):.4f} |")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if not args:
        raise SystemExit(__doc__)
    blocks = read_blocks(args[0])
    corner_nodes = set(node_table(blocks))
    workdir = args[1] if len(args) > 1 else tempfile.mkdtemp(prefix="wing_box_ccx_")
    os.makedirs(workdir, exist_ok=True)
    if "--frequencies" in sys.argv:
        print("| CalculiX shells | mesh | frequencies 1 to 6 (Hz) |")
        print("|---|---|---|")
        base = frequency_steps(blocks)
        fine = refined(base)
        for label, mesh, model in [("S4/S3", "as exported", base), ("S8R/S6", "as exported", quadratic(base)[0]),
                                   ("S4/S3", "split 2 x 2", fine), ("S8R/S6", "split 2 x 2", quadratic(fine)[0])]:
            hz = frequencies(model, "modes", workdir)
            print(f"| {label} | {mesh} | " + " / ".join(f"{f:.2f}" for f in hz) + " |")
        return
    print("| CalculiX shells | step | largest w (mm) | at (mm) | tip rib mean w (mm) |")
    print("|---|---|---|---|---|")
    nodes, steps = solve(blocks, "linear", workdir)
    report("S4/S3, as exported", nodes, steps, corner_nodes)
    q, _ = quadratic(blocks)
    nodes, steps = solve(q, "quadratic", workdir)
    report("S8R/S6, same nodes", nodes, steps, corner_nodes)


if __name__ == "__main__":
    main()
