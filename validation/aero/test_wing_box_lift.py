"""Lift of the wing box example's lifting surface (the upper skin of both
halves: flat, rectangular, aspect ratio 8, 10 chordwise by 120 spanwise
panels) from the independent NumPy lattice of test_trefftz_induced_drag.py,
the figures that the check-mode test of the example compares its report
with; and what the half alone, without its mirror image, would carry.
"""
import numpy as np
import pytest

import test_trefftz_induced_drag as lattice


def normal_force(aspect, n_span):
    strip, ys = lattice.numpy_lattice(aspect, n_span)
    return 2.0 * np.sum(strip * np.diff(ys)) / aspect  # unit chord and airspeed


def test_the_wing_box_lattice_and_its_half():
    assert lattice.CHORDWISE == 10 and lattice.ALPHA == pytest.approx(np.radians(5.0))
    whole = normal_force(8.0, 120)
    half = normal_force(4.0, 60)
    print(f"wing box lattice 10 x 120, A = 8: CN {whole:.5f}, CL {whole * np.cos(lattice.ALPHA):.5f}; "
          f"the half alone, 10 x 60, A = 4: CN {half:.5f}; the mirror image adds {whole / half - 1.0:.1%}")
    assert whole == pytest.approx(0.40176, abs=5e-5)  # CheckModeTests.cpp, the wing box's lift
    assert whole / half == pytest.approx(1.26, abs=0.01)
