#!/usr/bin/python3
"""Checks README.md and docs/: every relative link and every source path
named in code resolves, and the commands they show still run.

Commands are the lines of the ```sh blocks and the ```python blocks, written
as typed from the project root. They run in a scratch folder that looks like
the project root (build/ is the build tree, examples/ a copy, so that what a
command writes stays there). A command whose full run is long is checked
lighter, by what it is:

  scripts/*.sh       exists, is executable, and bash parses it
  ctest ...          run with -N: the selection names at least one test
  build/bench/...    is built, and each --option it is given is one the
                     bench reads (a string literal in bench/)

Everything else runs as written and must exit 0.

Usage: check_docs.py --source <project root> --build <build tree> [--python <interpreter>]
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

TOP_FOLDERS = ("zelto_core", "zelto_solver", "Tarvolen", "outside", "python", "examples", "validation", "bench",
               "scripts", "cmake", "include", "docs")
FENCE = re.compile(r"^```(\w*)\s*$")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`([^`]+)`")
RUN_TIMEOUT = 600


class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append(f"{where}: {text}")


def markdown_files(root):
    return [root / "README.md"] + sorted((root / "docs").rglob("*.md"))


def split_blocks(text):
    """The prose lines (with their numbers) and the fenced blocks
    (language, first line number, lines)."""
    prose, blocks = [], []
    block = None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if block is None and fence:
            block = (fence.group(1), number + 1, [])
        elif block is not None and line.strip() == "```":
            blocks.append(block)
            block = None
        elif block is not None:
            block[2].append(line)
        else:
            prose.append((number, line))
    return prose, blocks


def slug(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    prose, _ = split_blocks(path.read_text(encoding="utf-8"))
    return {slug(line.lstrip("#")) for _, line in prose if line.startswith("#")}


def check_links(path, root, problems):
    prose, _ = split_blocks(path.read_text(encoding="utf-8"))
    for number, line in prose:
        for target in LINK.findall(CODE_SPAN.sub("", line)):
            if re.match(r"^[a-z]+:", target):
                continue  # a web address: not ours to check here
            file_part, _, anchor = target.partition("#")
            resolved = Path(os.path.normpath(path.parent / file_part)) if file_part else path
            where = f"{path.relative_to(root)}:{number}"
            if not resolved.exists():
                problems.add(where, f"link to {target}: no such file")
            elif root not in resolved.parents and resolved != root:
                problems.add(where, f"link to {target}: outside the project")
            elif anchor and resolved.suffix == ".md" and anchor not in anchors(resolved):
                problems.add(where, f"link to {target}: {resolved.name} has no heading #{anchor}")


def check_code_paths(path, root, problems):
    """Source paths named in code spans (`examples/decks/cantilever_beam.dat`)
    must exist; a name without its extension stands for its files."""
    prose, _ = split_blocks(path.read_text(encoding="utf-8"))
    for number, line in prose:
        for span in CODE_SPAN.findall(line):
            for word in span.split():
                word = word.rstrip(",.;:)")
                if "/" not in word or not word.startswith(tuple(f + "/" for f in TOP_FOLDERS)):
                    continue
                if any(c in word for c in "<>*[]{}$="):
                    continue  # a pattern, not a path
                candidate = root / word
                if candidate.exists() or any(candidate.parent.glob(candidate.name + ".*")):
                    continue
                problems.add(f"{path.relative_to(root)}:{number}", f"`{word}` does not exist")


def scratch_root(root, build):
    """A folder that stands for the project root: build/ is the build tree,
    examples/ a copy, everything else a link to the sources."""
    scratch = Path(tempfile.mkdtemp(prefix="docs-check-"))
    for entry in root.iterdir():
        if entry.name in ("build", ".git"):
            continue
        if entry.name == "examples":
            shutil.copytree(entry, scratch / entry.name)
        else:
            (scratch / entry.name).symlink_to(entry)
    (scratch / "build").symlink_to(build)
    return scratch


def bench_reads(root, option):
    literal = f'"{option}"'
    return any(literal in source.read_text(encoding="utf-8", errors="replace")
               for source in (root / "bench").glob("*.cpp"))


def run(command, cwd, env, where, problems, stdin=None):
    try:
        result = subprocess.run(command, cwd=cwd, env=env, input=stdin, capture_output=True, text=True,
                                timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        problems.add(where, f"did not finish in {RUN_TIMEOUT} s")
        return None
    except OSError as error:
        problems.add(where, f"does not start: {error}")
        return None
    if result.returncode != 0:
        tail = (result.stdout + result.stderr).strip().splitlines()[-15:]
        problems.add(where, f"exit code {result.returncode}\n    " + "\n    ".join(tail))
        return None
    return result


def check_shell_line(line, where, root, scratch, problems):
    words = shlex.split(line, comments=True)
    if not words:
        return
    env = dict(os.environ)
    while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
        name, _, value = words.pop(0).partition("=")
        env[name] = value
    if not words:
        return
    program = words[0]
    if program.startswith("scripts/") and program.endswith(".sh"):
        script = root / program
        if not script.is_file() or not os.access(script, os.X_OK):
            problems.add(where, f"{program} is not an executable file")
        else:
            run(["bash", "-n", str(script)], scratch, env, where, problems)
    elif program == "ctest":
        result = run(words + ["-N"], scratch, env, where, problems)
        if result is not None:
            found = re.search(r"Total Tests: (\d+)", result.stdout)
            if not found or int(found.group(1)) == 0:
                problems.add(where, "the selection names no test")
    elif program.startswith("build/bench/"):
        binary = scratch / program
        if not binary.is_file() or not os.access(binary, os.X_OK):
            problems.add(where, f"{program} is not built")
        for option in (w for w in words[1:] if w.startswith("--")):
            if not bench_reads(root, option):
                problems.add(where, f"{program} does not read {option}")
    else:
        run(words, scratch, env, where, problems)


def check_commands(path, root, scratch, python, module_path, problems):
    _, blocks = split_blocks(path.read_text(encoding="utf-8"))
    for language, first, lines in blocks:
        if language == "sh":
            for offset, line in enumerate(lines):
                if line.strip():
                    check_shell_line(line, f"{path.relative_to(root)}:{first + offset}", root, scratch, problems)
        elif language == "python":
            env = dict(os.environ, PYTHONPATH=module_path)
            run([python, "-"], scratch, env, f"{path.relative_to(root)}:{first}", problems,
                stdin="\n".join(lines) + "\n")


def check_front_page(root, problems):
    """A newcomer finds the two commands without scrolling."""
    first = (root / "README.md").read_text(encoding="utf-8").splitlines()[:40]
    for command in ("scripts/run.sh", "scripts/test.sh"):
        if not any(command in line for line in first):
            problems.add("README.md", f"{command} is not within the first 40 lines")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--python", default="/usr/bin/python3")
    args = parser.parse_args()
    root, build = Path(os.path.abspath(args.source)), args.build.resolve()
    module_path = os.pathsep.join(str(build / "python" / m) for m in ("zelto_core", "lattisor", "voran_core"))

    problems = Problems()
    check_front_page(root, problems)
    files = markdown_files(root)
    for path in files:
        check_links(path, root, problems)
        check_code_paths(path, root, problems)
    scratch = scratch_root(root, build)
    try:
        for path in files:
            check_commands(path, root, scratch, args.python, module_path, problems)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for item in problems.items:
        print(item)
    print(f"docs check: {len(files)} files, {len(problems.items)} problems")
    return 1 if problems.items else 0


if __name__ == "__main__":
    sys.exit(main())
