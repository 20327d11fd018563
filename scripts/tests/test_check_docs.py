"""The docs check on a small project of its own: a clean one passes, and
each kind of fault it exists for (a broken link or anchor, a source path that
is gone, a command that fails, a benchmark option the benchmark does not
read, the two commands pushed off the first screen) fails it, naming where."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

CHECK = Path(__file__).resolve().parents[1] / "check_docs.py"

README = """# Project

```sh
scripts/run.sh
scripts/test.sh
```

See [the page](docs/page.md#usage) and `examples/input.dat`.
"""

PAGE = """# Page

## Usage

```sh
true
build/bench/speed --fast
ctest --test-dir build -R one
```

```python
print("runs")
```

Back to [the front page](../README.md).
"""


def make_project(tmp_path, readme=README, page=PAGE):
    root, build = tmp_path / "project", tmp_path / "build"
    for folder in ("docs", "scripts", "examples", "bench"):
        (root / folder).mkdir(parents=True)
    (root / "README.md").write_text(readme)
    (root / "docs" / "page.md").write_text(page)
    (root / "examples" / "input.dat").write_text("1\n")
    (root / "bench" / "speed.cpp").write_text('if (arg == "--fast") fast = true;\n')
    for script in ("run.sh", "test.sh"):
        path = root / "scripts" / script
        path.write_text("#!/bin/bash\necho ok\n")
        path.chmod(0o755)
    (build / "bench").mkdir(parents=True)
    speed = build / "bench" / "speed"
    speed.write_text("#!/bin/sh\n")
    speed.chmod(0o755)
    # One test for the ctest line to select.
    (build / "CTestTestfile.cmake").write_text("add_test(one /bin/true)\n")
    return root, build


def check(root, build):
    result = subprocess.run([sys.executable, str(CHECK), "--source", str(root), "--build", str(build),
                             "--python", sys.executable], capture_output=True, text=True)
    return result.returncode, result.stdout


def test_a_clean_project_passes(tmp_path):
    code, out = check(*make_project(tmp_path))
    assert code == 0, out
    assert out.endswith("2 files, 0 problems\n")


@pytest.mark.parametrize("where, old, new, expected", [
    ("readme", "docs/page.md#usage", "docs/gone.md", "README.md:8: link to docs/gone.md: no such file"),
    ("readme", "#usage", "#setup", "README.md:8: link to docs/page.md#setup: page.md has no heading #setup"),
    ("readme", "examples/input.dat", "examples/old.dat", "README.md:8: `examples/old.dat` does not exist"),
    ("readme", "# Project\n", "# Project\n" + "\n" * 40, "scripts/run.sh is not within the first 40 lines"),
    ("page", "true\n", "false\n", "docs/page.md:6: exit code 1"),
    ("page", "--fast", "--slow", "docs/page.md:7: build/bench/speed does not read --slow"),
    ("page", "-R one", "-R none", "docs/page.md:8: the selection names no test"),
    ("page", 'print("runs")', "raise SystemExit(3)", "docs/page.md:12: exit code 3"),
    ("page", "../README.md", "../../README.md", "link to ../../README.md: outside the project"),
])
def test_each_fault_fails_the_check_where_it_is(tmp_path, where, old, new, expected):
    readme, page = README, PAGE
    if where == "readme":
        assert old in readme
        readme = readme.replace(old, new)
    else:
        assert old in page
        page = page.replace(old, new)
    (tmp_path / "README.md").write_text("")  # a file outside the project, for the last case
    code, out = check(*make_project(tmp_path, readme, page))
    assert code == 1, out
    assert expected in out
