"""OMP_NUM_THREADS and OPENBLAS_NUM_THREADS cap the threads of the solver and
the panel method: held to one thread, each analysis runs on one thread only
(before, the solver's own thread rules and its BLAS took the idle cores
whatever the variables said)."""
import json
import os
import subprocess
import sys

import pytest

# Runs three analyses in a fresh interpreter and counts the threads that each
# kept busy: those with more than 5 % of the analysis' CPU time, sampled from
# /proc every 10 ms while it ran (the sampling thread itself not counted).
CENSUS = r'''
import json, os, threading, time
import numpy as np
import ZeltoCorePython as zc, VoranCorePython as vc
from test_interrupt import plate  # the solver module's clamped plate of shells

def cpu_by_thread():
    out = {}
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[tid] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return out

def busy_threads(run):
    seen, done = {}, threading.Event()
    def sample():
        me = str(threading.get_native_id())
        while not done.is_set():
            for tid, ticks in cpu_by_thread().items():
                if tid != me:
                    seen[tid] = max(seen.get(tid, 0), ticks)
            time.sleep(0.01)
    before = cpu_by_thread()
    sampler = threading.Thread(target=sample)
    sampler.start()
    run()
    done.set()
    sampler.join()
    used = [ticks - before.get(tid, 0) for tid, ticks in seen.items()]
    return sum(1 for ticks in used if ticks > 0.05 * sum(used))

static = plate(120)
static.addForce(120 * 121 + 60, 2, 1.0)
modal = plate(50)
wing = vc.VORAN()
n = 30
ys, xs = np.linspace(-3, 3, 4 * n + 1), np.linspace(0, 1, n + 1)
wing.storeNodes(np.array([[x, y, 0.0] for y in ys for x in xs]))
for j in range(4 * n):
    for i in range(n):
        a = j * (n + 1) + i
        wing.addBodyPanel(vc.PanelType.QUAD, [a, a + 1, a + n + 2, a + n + 1], 0)
wing.addCaseInAeroCs(10.0, 0.05, 0.0)
print(json.dumps({"static": busy_threads(static.runLinearStatic),
                  "modes": busy_threads(lambda: modal.runNaturalFrequencies(30, 0.0, 0.0)),
                  "panels": busy_threads(wing.runSteadyStateAnalysis)}))
'''

LIMITS = [{"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1"}, {"OPENBLAS_NUM_THREADS": "1"},
          {"OMP_NUM_THREADS": "1"}]


@pytest.mark.parametrize("limits", LIMITS, ids=["both", "OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"])
def test_one_thread_means_one_busy_thread(limits):
    env = {k: v for k, v in os.environ.items() if k not in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS")}
    env.update(limits)
    zelto_tests = os.path.join(os.path.dirname(__file__), "..", "zelto_core", "tests")
    env["PYTHONPATH"] = os.pathsep.join([env.get("PYTHONPATH", ""), zelto_tests])
    run = subprocess.run([sys.executable, "-c", CENSUS], env=env, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout.splitlines()[-1]) == {"static": 1, "modes": 1, "panels": 1}
