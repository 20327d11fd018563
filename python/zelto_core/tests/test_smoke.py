import ZeltoCorePython as zc
def test_import():
    assert zc.ZELTO().getNumNodes() == 0
