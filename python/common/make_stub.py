"""Writes the type stub (.pyi) of one of the extension modules from what the
module itself tells: the signature lines that pybind11 puts at the head of
every docstring, the enumerations' members and the exception classes.

Usage: make_stub.py <module> <output.pyi>   (the module importable)

Argument types that stand for anything NumPy converts (numpy.ndarray[...])
become numpy.typing.ArrayLike, results of that type numpy.ndarray; a type
the stub cannot name becomes typing.Any.
"""
import importlib
import inspect
import keyword
import re
import sys

SIMPLE = {"int", "float", "bool", "str", "bytes", "None", "object", "complex", "dict", "list", "tuple"}


def split_top(text, sep=","):
    """Splits at `sep` outside brackets and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for i, ch in enumerate(text):
        if quote:
            if ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


class Namer:
    def __init__(self, module):
        self.module = module
        self.local = {name for name, value in vars(module).items() if inspect.isclass(value)}

    def type(self, text, argument):
        text = text.strip()
        if text.startswith(self.module.__name__ + "."):
            name = text[len(self.module.__name__) + 1:]
            return name if name in self.local else "typing.Any"
        if text.startswith("numpy.ndarray") or text.startswith("numpy.typing"):
            return "numpy.typing.ArrayLike" if argument else "numpy.ndarray"
        if text in SIMPLE:
            return text
        match = re.fullmatch(r"(list|tuple|dict|typing\.\w+|Optional|Union)\[(.*)\]", text)
        if match:
            inner = ", ".join(self.type(t, argument) for t in split_top(match.group(2)))
            outer = match.group(1)
            if outer in ("Optional", "Union"):
                outer = "typing." + outer
            return f"{outer}[{inner}]"
        return "typing.Any"

    def default(self, text):
        text = text.strip()
        try:
            value = eval(text, {}, {})  # literals only: numbers, strings, None, True, False
        except Exception:
            return "..."
        return repr(value) if isinstance(value, (int, float, str, bool, type(None))) else "..."


def signatures(name, doc):
    """The signature lines of a pybind11 docstring (one per overload)."""
    if not doc:
        return []
    lines = doc.splitlines()
    found = [line for line in lines if re.match(r"^(\d+\. )?" + re.escape(name) + r"\(.*\)( -> .*)?$", line)]
    if found and "Overloaded function." in doc:
        found = [re.sub(r"^\d+\. ", "", line) for line in found if re.match(r"^\d+\. ", line)]
    return found[:1] if "Overloaded function." not in doc else found


def stub_def(namer, name, line, indent, method):
    match = re.match(r"^" + re.escape(name) + r"\((.*)\)(?: -> (.*))?$", line)
    if not match:
        return [f"{indent}def {name}(*args: typing.Any, **kwargs: typing.Any) -> typing.Any: ..."]
    params = []
    for i, part in enumerate(split_top(match.group(1))):
        if part in ("*args", "**kwargs") or part.startswith("*"):
            params.append(part + ": typing.Any")
            continue
        head, _, default = part.partition(" = ")
        pname, _, ptype = head.partition(": ")
        if method and i == 0 and pname == "self":
            params.append("self")
            continue
        entry = f"{pname}: {namer.type(ptype, True)}" if ptype else pname
        if default:
            entry += f" = {namer.default(default)}"
        params.append(entry)
    result = namer.type(match.group(2) or "None", False)
    return [f"{indent}def {name}({', '.join(params)}) -> {result}: ..."]


def functions(namer, owner, names, indent, method):
    out = []
    for name in names:
        value = getattr(owner, name)
        lines = signatures(name, getattr(value, "__doc__", None))
        overloaded = len(lines) > 1
        for line in lines or [f"{name}(*args, **kwargs)"]:
            if overloaded:
                out.append(f"{indent}@typing.overload")
            out += stub_def(namer, name, line, indent, method)
    return out


def is_enum(cls):
    return hasattr(cls, "__members__") and isinstance(getattr(cls, "__members__"), dict)


def write(module_name, path):
    module = importlib.import_module(module_name)
    namer = Namer(module)
    out = [f'"""Type stub of {module_name} (written from the module by make_stub.py)."""',
           "import typing", "", "import numpy", "import numpy.typing", "",
           f"__version__: str"]
    classes = sorted(n for n, v in vars(module).items() if inspect.isclass(v) and not n.startswith("_"))
    for name in classes:
        cls = getattr(module, name)
        out.append("")
        if issubclass(cls, BaseException):
            base = next(b for b in cls.__mro__[1:] if b.__module__ == "builtins").__name__
            out += [f"class {name}({base}): ..."]
            continue
        out.append(f"class {name}:")
        body = []
        if is_enum(cls):
            members = list(cls.__members__)
            # A member named by a keyword is reached through its alias.
            aliases = [a for a, v in vars(cls).items() if a.endswith("_") and a[:-1] in members
                       and keyword.iskeyword(a[:-1])]
            body += [f"    {member}: typing.ClassVar[{name}]" for member in members + aliases
                     if not keyword.iskeyword(member)]
            body += ["    def __init__(self, value: int) -> None: ...", "    def __int__(self) -> int: ...",
                     "    def __index__(self) -> int: ...", "    @property", "    def value(self) -> int: ...",
                     "    @property", "    def name(self) -> str: ..."]
        else:
            own = [n for n, v in vars(cls).items() if callable(v) and (not n.startswith("_") or
                                                                     n in ("__init__", "__enter__", "__exit__"))]
            body += functions(namer, cls, own, "    ", True)
        out += body or ["    ..."]
    names = sorted(n for n, v in vars(module).items() if callable(v) and not inspect.isclass(v)
                   and not n.startswith("_"))
    if names:
        out.append("")
    out += functions(namer, module, names, "", False)
    text = "\n".join(out) + "\n"
    compile(text, path, "exec")  # the stub is valid Python
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write(sys.argv[1], sys.argv[2])
