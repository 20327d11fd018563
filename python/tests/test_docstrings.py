"""What a user reads in help(): every method and function says what it does,
with an Args section where it takes arguments, and the class docstrings say
what a model must respect (precision, units, angles, numbering, axes)."""
import inspect
import re

import pytest

import LattisorPython as lp
import VoranCorePython as vc
import ZeltoCorePython as zc

MODULES = [(zc, zc.ZELTO), (lp, lp.Lattisor), (vc, vc.VORAN)]


def callables(module, cls):
    for name, value in vars(cls).items():
        if not name.startswith("_") and callable(value):
            yield f"{cls.__name__}.{name}", name, value
    for name, value in vars(module).items():
        if not name.startswith("_") and callable(value) and not inspect.isclass(value):
            yield name, name, value


def text_and_arguments(name, doc):
    """The docstring without pybind11's signature lines, and whether a
    signature has arguments beyond self."""
    lines = (doc or "").splitlines()
    signatures = [line for line in lines if re.match(r"^(\d+\. )?" + re.escape(name) + r"\(", line)]
    text = "\n".join(line for line in lines if line not in signatures and line.strip() != "Overloaded function.")
    takes = any(re.sub(r"self: [\w.]+(, )?", "", s.split("(", 1)[1]).split(")")[0].strip() for s in signatures)
    return text.strip(), takes


@pytest.mark.parametrize("module, cls", MODULES, ids=[m.__name__ for m, _ in MODULES])
def test_every_method_says_what_it_does_and_its_arguments(module, cls):
    undocumented, without_args = [], []
    for label, name, value in callables(module, cls):
        text, takes = text_and_arguments(name, value.__doc__)
        if not text:
            undocumented.append(label)
        elif takes and "Args:" not in text:
            without_args.append(label)
    assert undocumented == [] and without_args == []


@pytest.mark.parametrize("doc, phrases", [
    (zc.ZELTO.__doc__, ["single precision", "any consistent set", "near their origin", "return the new index"]),
    (vc.VORAN.__doc__, ["single precision", "any consistent set", "radians", "2 lift"]),
    (lp.Lattisor.__doc__, ["radians", "RotateVertexElements, which is in degrees", "from 1"]),
    (zc.ZELTO.addPressure.__doc__, ["numbered from 0", "from 1"]),
    (lp.Lattisor.RotateVertexElements.__doc__, ["degrees"]),
    (vc.VORAN.getAeroForceCoef.__doc__, ["2 lift", "0 drag"]),
    (vc.solveFlutterPk.__doc__, ["at most 200 modes", "44 a count"]),
], ids=["ZELTO", "VORAN", "Lattisor", "addPressure", "RotateVertexElements", "getAeroForceCoef", "solveFlutterPk"])
def test_what_a_model_must_respect_is_said(doc, phrases):
    for phrase in phrases:
        assert phrase in doc, phrase
