"""Shared fixtures of the ZeltoCorePython tests: a cantilever built from NumPy
arrays, the same model as a ZeltoSolver deck with a reader of its results
file, and a callback that holds a run paused until the test lets it go."""
import os
import subprocess
import threading

import numpy as np
import pytest

import ZeltoCorePython as zc

# A steel bar 1000 mm long, 20 mm wide (section X) and 40 mm high (section Y,
# along global z), clamped at x = 0, in 10 beam elements. Units N, mm, t, s.
E, NU, RHO = 210000.0, 0.3, 7.85e-9
LENGTH, WIDTH, HEIGHT = 1000.0, 20.0, 40.0
ELEMENTS = 10
I_UP = WIDTH * HEIGHT**3 / 12.0  # bending in z (about the section's X axis)
I_SIDE = HEIGHT * WIDTH**3 / 12.0  # bending in y (about the section's Y axis)
AREA = WIDTH * HEIGHT
SECTION = np.array([[-10.0, -20.0], [10.0, -20.0], [10.0, 20.0], [-10.0, 20.0], [-10.0, -20.0]])
TIP = ELEMENTS  # node index of the free end


def cantilever_arrays():
    """Node coordinates (11, 3) and element node pairs (10, 2) of the bar."""
    xyz = np.zeros((ELEMENTS + 1, 3))
    xyz[:, 0] = np.linspace(0.0, LENGTH, ELEMENTS + 1)
    pairs = np.stack([np.arange(ELEMENTS), np.arange(1, ELEMENTS + 1)], axis=1).astype(np.int32)
    return xyz, pairs


def build_cantilever(s, xyz=None, pairs=None):
    """The bar without loads, from NumPy arrays."""
    default_xyz, default_pairs = cantilever_arrays()
    xyz = default_xyz if xyz is None else xyz
    pairs = default_pairs if pairs is None else pairs
    s.addMaterial(E, NU, RHO)
    s.addBeamProperty(0, SECTION)
    s.storeNodes(xyz)
    up = np.array([0.0, 0.0, 1.0])
    for pair in pairs:
        s.addBeamElement(0, pair, up)
    for dof in range(6):
        s.addConstraint(0, dof)
    return s


@pytest.fixture
def solver():
    return zc.ZELTO()


@pytest.fixture
def cantilever(solver):
    return build_cantilever(solver)


def cantilever_deck(loads, task):
    """The bar as a ZeltoSolver deck (IDs are the indices plus one)."""
    xyz, pairs = cantilever_arrays()
    lines = [f"MATERIAL, 1, {E!r}, {NU!r}, {RHO!r}",
             "PROPERTY, 1, BEAM_SECTION, 1, " + ", ".join(f"{v!r}" for v in SECTION.ravel())]
    lines += [f"NODE, {i + 1}, {x!r}, {y!r}, {z!r}" for i, (x, y, z) in enumerate(xyz)]
    lines += [f"ELEMENT, {e + 1}, BEAM, 1, {a + 1}, {b + 1}, 0, 0, 1" for e, (a, b) in enumerate(pairs)]
    lines += ["CONSTRAINT, 1, 1, 2, 3, 4, 5, 6"]
    lines += loads + [task, "RESULTS, DISPLACEMENT"]
    return "\n".join(lines) + "\n"


def run_zelto_solver(folder, deck):
    """Runs the built ZeltoSolver on the deck and reads its results file."""
    path = folder / "job.dat"
    path.write_text(deck)
    program = os.environ["ZELTO_SOLVER"]
    done = subprocess.run([program, f"job={path}", "--quiet"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, (done.stdout, done.stderr, (folder / "job.log").read_text())
    return read_results(folder / "job.res")


def read_results(path):
    """The blocks of a results file that the tests compare: per case its
    DISPLACEMENT rows (node ID -> six values), and the EXTRACTED_MODES rows
    (mode number -> the values after it)."""
    cases, modes = {}, {}
    block, case = None, None
    for line in path.read_text().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "CASE":
            case = int(words[1])
            cases[case] = {}
            block = None
        elif words[0] in ("DISPLACEMENT", "EXTRACTED_MODES", "MAX_ELEM_STRESS_VONMISES", "MODE", "EIGENVECTOR"):
            block = words[0]
        elif block == "DISPLACEMENT" and case is not None and len(words) == 7:
            cases[case][int(words[0])] = [float(v) for v in words[1:]]
        elif block == "EXTRACTED_MODES" and words[0].isdigit():
            modes[int(words[0])] = [float(v) for v in words[1:]]
    return {"cases": cases, "modes": modes}


class PausingCallback:
    """A message callback that pauses the run from its first message on, and
    again on every later message (a run sets itself running once, after its
    opening lines), until release() is called from another thread; so the
    run cannot finish before release(). Everything it receives is recorded
    in `lines`, and release() records a ("main", ...) line of its own, so the
    order shows what happened while the run was held.

    release(action, repeat=True) also repeats the action on every later
    message: a stop requested before the run has set itself running would
    otherwise be forgotten."""

    def __init__(self, solver):
        self.solver = solver
        self.lock = threading.Lock()
        self.released = False
        self.paused = threading.Event()
        self.lines = []
        self.repeat = None

    def __call__(self, kind, text, newLine):
        self.lines.append((kind, text, newLine))
        with self.lock:
            if not self.released:
                self.solver.requestPause()
                self.paused.set()
            elif self.repeat is not None:
                self.repeat()

    def release(self, action, repeat=False):
        with self.lock:
            self.released = True
            self.repeat = action if repeat else None
            self.lines.append(("main", "released", True))
            action()

    def index(self, text):
        return [line[1] for line in self.lines].index(text)


class RunThread(threading.Thread):
    """Runs `run()` on its own thread and keeps what it raised."""

    def __init__(self, run):
        super().__init__(daemon=True)
        self.run_call = run
        self.error = None

    def run(self):
        try:
            self.run_call()
        except BaseException as e:  # kept for the test to check
            self.error = e


# Waiting limits: the tests never assert on time; these only end a hung test.
WAIT = 120.0
