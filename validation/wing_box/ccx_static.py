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

Usage: /usr/bin/python3 validation/wing_box/ccx_static.py wb.inp [workdir]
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


def quadratic(blocks):
    """The blocks with S4 -> S8R and S3 -> S6 (mid-edge nodes added)."""
    nodes = {}
    for head, data in blocks:
        if keyword(head) == "*NODE":
            for l in data:
                a = l.split(",")
                nodes[int(a[0])] = np.array([float(x) for x in a[1:4]])
    next_id = max(nodes) + 1
    middle = {}

    def mid(a, b):
        nonlocal next_id
        key = (min(a, b), max(a, b))
        if key not in middle:
            middle[key] = next_id
            nodes[next_id] = 0.5 * (nodes[a] + nodes[b])
            next_id += 1
        return middle[key]

    out = []
    for head, data in blocks:
        if keyword(head) == "*ELEMENT":
            kind = re.search(r"TYPE=(\w+)", head, re.I).group(1).upper()
            rows = []
            for l in data:
                a = [int(x) for x in l.split(",")]
                corners = a[1:]
                extra = [mid(corners[i], corners[(i + 1) % len(corners)]) for i in range(len(corners))]
                rows.append(", ".join(str(x) for x in [a[0]] + corners + extra))
            new = {"S4": "S8R", "S3": "S6"}.get(kind)
            if new is None:
                raise SystemExit(f"element type {kind} not handled")
            out.append([re.sub(r"TYPE=\w+", "TYPE=" + new, head, flags=re.I), rows])
        elif keyword(head) == "*BOUNDARY":
            fixed = {}
            for l in data:
                a = [x.strip() for x in l.split(",")]
                fixed.setdefault(int(a[0]), []).append(l)
            rows = list(data)
            for (a, b), m in middle.items():
                if a in fixed and b in fixed:
                    rows += [re.sub(r"^\s*\d+", str(m), l) for l in fixed[a]]
            out.append([head, rows])
        else:
            out.append([head, data])
    for block in out:
        if keyword(block[0]) == "*NODE":
            block[1] = [f"{n}, {x[0]:.9g}, {x[1]:.9g}, {x[2]:.9g}" for n, x in sorted(nodes.items())]
    return out, nodes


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
    write(with_prints(blocks, max(nodes)), os.path.join(workdir, name + ".inp"))
    subprocess.run(["ccx", "-i", name], cwd=workdir, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, OMP_NUM_THREADS=os.environ.get("OMP_NUM_THREADS", "2")))
    steps = []
    text = open(os.path.join(workdir, name + ".dat")).read()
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
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    blocks = read_blocks(sys.argv[1])
    corner_nodes = set(node_table(blocks))
    workdir = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="wing_box_ccx_")
    os.makedirs(workdir, exist_ok=True)
    print("| CalculiX shells | step | largest w (mm) | at (mm) | tip rib mean w (mm) |")
    print("|---|---|---|---|---|")
    nodes, steps = solve(blocks, "linear", workdir)
    report("S4/S3, as exported", nodes, steps, corner_nodes)
    q, _ = quadratic(blocks)
    nodes, steps = solve(q, "quadratic", workdir)
    report("S8R/S6, same nodes", nodes, steps, corner_nodes)


if __name__ == "__main__":
    main()
