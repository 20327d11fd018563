"""The installed modules: `cmake --install` into a prefix outside the source
and build trees, the prefix moved elsewhere, and a user's script from the
README run there in a fresh interpreter that knows nothing of the build."""
import ast
import os
import shutil
import subprocess
import sys

import pytest

BUILD = os.environ["TARVOLEN_BUILD_DIR"]
SOURCE = os.environ["TARVOLEN_SOURCE_DIR"]
PYTHON_DIR = os.environ["TARVOLEN_PYTHON_INSTALL_DIR"]
MODULES = ["ZeltoCorePython", "LattisorPython", "VoranCorePython"]

# The README's example, then one call of each of the other two modules.
USER_SCRIPT = r'''
import json, sys
import numpy as np, ZeltoCorePython as zc, LattisorPython as lp, VoranCorePython as vc

s = zc.ZELTO()
steel = s.addMaterial(210000.0, 0.3, 7.85e-9)
bar = s.addBeamProperty(steel, [[-10, -20], [10, -20], [10, 20], [-10, 20], [-10, -20]])
s.storeNodes(np.array([[100.0 * i, 0, 0] for i in range(11)]))
for i in range(10):
    s.addBeamElement(bar, [i, i + 1], [0, 0, 1])
for dof in range(6):
    s.addConstraint(0, dof)
s.addForce(10, 2, 100.0)
s.setCallback(lambda kind, text, newLine: None)
s.runLinearStatic()

mesh = lp.Lattisor()
for xyz in [(0, 0, 0), (1, 0, 0), (1, 1, 0)]:
    mesh.AddVertexElement(*xyz)
mesh.AddTriaSurfaceElement(0, 1, 2)

wing = vc.VORAN()
wing.storeNodes([[0, -1, 0], [1, -1, 0], [1, 1, 0], [0, 1, 0]])
wing.addBodyPanel(vc.PanelType.QUAD, [0, 1, 2, 3], 0)
wing.addCaseInAeroCs(10.0, 0.05, 0.0)
wing.runSteadyStateAnalysis()

print(json.dumps({
    "tip": float(s.getDisplacements()[10][2]),
    "files": {m.__name__: m.__file__ for m in (zc, lp, vc)},
    "versions": [m.__version__ for m in (zc, lp, vc)],
    "surfaces": mesh.GetNumberOfSurfaceElements(),
    "lift": wing.getAeroForceCoef(0, 2),
    "path": sys.path,
}))
'''


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The modules installed into one prefix, then the prefix moved."""
    root = tmp_path_factory.mktemp("install")
    first = root / "prefix"
    subprocess.run([os.environ["TARVOLEN_CMAKE"], "--install", BUILD, "--prefix", str(first), "--component",
                    "python"], check=True, capture_output=True, text=True)
    moved = root / "elsewhere"
    shutil.move(str(first), str(moved))
    return moved


def test_each_module_is_installed_with_its_stub_and_finds_its_libraries_beside_itself(installed):
    site = installed / PYTHON_DIR
    for module in MODULES:
        [binary] = site.glob(module + ".cpython-*.so")
        dynamic = subprocess.run(["readelf", "-d", str(binary)], check=True, capture_output=True,
                                 text=True).stdout
        runpath = [line for line in dynamic.splitlines() if "RUNPATH" in line or "RPATH" in line]
        assert runpath and "$ORIGIN/" in runpath[0]
        assert BUILD not in dynamic and SOURCE not in dynamic
        stub = (site / (module + ".pyi")).read_text()
        ast.parse(stub)
        assert "__version__: str" in stub


def test_a_readme_script_runs_against_the_installed_modules(installed, tmp_path):
    site = installed / PYTHON_DIR
    script = tmp_path / "user_script.py"
    script.write_text(USER_SCRIPT)
    # A fresh shell: no variables of the build, started in a folder of its own.
    env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "PYTHONPATH": str(site)}
    run = subprocess.run([sys.executable, "-s", str(script)], cwd=tmp_path, env=env, capture_output=True,
                         text=True)
    assert run.returncode == 0, run.stderr
    import json
    result = json.loads(run.stdout.splitlines()[-1])
    # Euler-Bernoulli: w = P L^3 / (3 E I), I = 20 * 40^3 / 12 (shear adds 0.1 %).
    assert result["tip"] == pytest.approx(100.0 * 1000.0**3 / (3 * 210000.0 * 20 * 40**3 / 12), rel=3e-3)
    for module, path in result["files"].items():
        assert path.startswith(str(site)), (module, path)
    assert result["versions"] == [os.environ["TARVOLEN_VERSION"]] * 3
    assert result["surfaces"] == 1 and result["lift"] > 0.0
    assert not any(p.startswith(BUILD) or p.startswith(SOURCE) for p in result["path"] if p)
