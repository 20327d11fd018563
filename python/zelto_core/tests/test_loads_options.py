"""Multi-point constraints, loads, analysis options and the clear methods."""
import math

import numpy as np
import pytest

import ZeltoCorePython as zc
from conftest import E, NU, RHO, TIP, build_cantilever
from test_model import raises_code


def cantilever_with_arm(s):
    """The bar with extra nodes 11 and 12 above its tip, for a rigid arm."""
    build_cantilever(s)
    s.addNode(1000.0, 0.0, 100.0)
    s.addNode(1000.0, 0.0, 200.0)
    return s


def test_rigid_mpc_slave_lists(solver):
    """The same slave list given as a list and as a strided view gives the
    same constraint: a force along x at the arm's end bends the bar."""
    results = []
    for slaves in ([11, 12], np.array([11, 99, 12, 99], dtype=np.int32)[::2], (11.0, 12.0)):
        s = cantilever_with_arm(zc.ZELTO())
        assert s.addRigidMpc(TIP, slaves) == 0
        assert s.addForce(12, 0, 10.0) == 0
        s.runLinearStatic()
        results.append(s.getDisplacements()[11:])
    assert np.array_equal(results[0], results[1]) and np.array_equal(results[0], results[2])
    assert results[0][1, 0] > results[0][0, 0] > 0.0


def test_mpc_errors(solver):
    s = cantilever_with_arm(solver)
    raises_code(s, 34, s.addRigidMpc, TIP, np.zeros(0, dtype=np.int32))
    raises_code(s, 34, s.addAverageMpc, TIP, [])
    # Weights reach the solver: a zero sum is refused when the analysis
    # processes the constraints, equal weights (None) are not.
    assert s.addAverageMpc(11, np.array([TIP, TIP - 1], dtype=np.int32), [1.0, -1.0]) == 0
    s.addForce(TIP, 2, 100.0)
    raises_code(s, 59, s.runLinearStatic)
    s.clearMpcs()
    assert s.addAverageMpc(11, [TIP, TIP - 1]) == 0
    s.runLinearStatic()


def test_load_methods(solver):
    s = build_cantilever(solver)
    assert solver.getNumLoadCases() == 0
    assert s.addForce(TIP, 2, 0.0) == 0  # ignored
    raises_code(s, 27, s.addForce, TIP, 6, 1.0)
    assert s.addForce(TIP, 2, 100.0) == 0
    assert s.addForce(TIP, 1, 50.0, loadCaseIndex=2) == 0
    assert s.addPressure(0, 0, 0.0) == 0
    assert s.addGravity(0.0, 0.0, 0.0) is None  # ignored
    assert s.addGravity(0.0, 0.0, -9810.0, 2) is None
    assert s.addUnaveragedPressure(0, 0, 0.0) is None
    s.runLinearStatic()
    assert s.getNumLoadCases() == 3
    empty_case = s.getDisplacements(1)
    assert not empty_case.any()  # case 1 has no load
    assert s.getDisplacements(0)[TIP, 2] > 0 and s.getDisplacements(2)[TIP, 1] > 0


def test_option_defaults(solver):
    s = solver
    assert (s.getNfaNumModes(), s.getNfaLowerFreq(), s.getNfaUpperFreq()) == (20, 0.0, 100.0)
    assert (s.getLbaNumModes(), s.getLbaLowerEigenvalue(), s.getLbaUpperEigenvalue()) == (3, 0.0, 10.0)
    assert s.getLbaPressureLoadStiffness() is True
    assert (s.getStepSize(), s.getStructuralDampingCoefficient(), s.getStructuralDampingConversionFrequency()) == (
        0.0, 0.0, 0.0)
    assert s.getTransientScheme() == zc.TransientScheme.THREE_LEVEL
    assert s.getTransientSpectralRadius() == 1.0


def test_option_setters(solver):
    s = solver
    raises_code(s, 50, s.setNfaNumModes, -1)
    assert s.getNfaNumModes() == 20
    s.setNfaNumModes(0)
    raises_code(s, 47, s.setNfaLowerFreq, math.nan)
    raises_code(s, 47, s.setNfaLowerFreq, -1.0)
    s.setNfaUpperFreq(0.0)
    raises_code(s, 50, s.setLbaNumModes, -2)
    s.setLbaLowerEigenvalue(-5.0)
    s.setLbaUpperEigenvalue(-10.0)
    assert (s.getLbaLowerEigenvalue(), s.getLbaUpperEigenvalue()) == (-5.0, -10.0)
    # Limits a run could not use are refused where they are set.
    raises_code(s, 69, s.setNfaUpperFreq, math.inf)
    raises_code(s, 69, s.setNfaUpperFreq, 1e300)
    raises_code(s, 69, s.setLbaUpperEigenvalue, math.inf)
    raises_code(s, 69, s.setLbaLowerEigenvalue, -math.inf)
    raises_code(s, 69, s.addMaterial, 1e300, 0.3, 7.85e-9)
    assert (s.getNfaUpperFreq(), s.getLbaLowerEigenvalue(), s.getLbaUpperEigenvalue()) == (0.0, -5.0, -10.0)
    raises_code(s, 51, s.setStepSize, 0.0)
    s.setStructuralDampingCoefficient(0.0)
    raises_code(s, 52, s.setStructuralDampingCoefficient, -0.1)
    raises_code(s, 53, s.setStructuralDampingConversionFrequency, 0.0)
    s.setTransientScheme(zc.TransientScheme.NEWMARK, 0.5)
    raises_code(s, 67, s.setTransientScheme, zc.TransientScheme.NEWMARK, 1.5)
    raises_code(s, 67, s.setTransientScheme, zc.TransientScheme(7), 0.5)
    assert (s.getTransientScheme(), s.getTransientSpectralRadius()) == (zc.TransientScheme.NEWMARK, 0.5)
    s.setTransientScheme(zc.TransientScheme.NEWMARK)
    assert s.getTransientSpectralRadius() == 1.0
    s.setStorageSystem(zc.StorageSystem.DENSE)
    s.setPressureDistributionType(zc.PressureDistribution.SHAPE_FUNCTION)


def test_storage_value_outside_the_enumeration_is_refused(solver):
    """The solver would store it and take it as sparse in some places and as
    dense in others (a buffer overrun); the module refuses it and the
    analysis runs with the storage set before."""
    s = build_cantilever(solver)
    s.addForce(TIP, 2, 100.0)
    s.setStorageSystem(zc.StorageSystem.DENSE)
    with pytest.raises(zc.ZeltoError, match="^storageType must be StorageSystem.SPARSE, "
                                            "StorageSystem.DENSE or StorageSystem.ITERATIVE$"):
        s.setStorageSystem(zc.StorageSystem(5))
    # A pressure distribution outside its enumeration is refused the same way.
    with pytest.raises(zc.ZeltoError, match="^distributionType must be PressureDistribution.EQUAL or "
                                            "PressureDistribution.SHAPE_FUNCTION$"):
        s.setPressureDistributionType(zc.PressureDistribution(5))
    s.runLinearStatic()
    dense = s.getDisplacements()
    s.setStorageSystem(zc.StorageSystem.SPARSE)
    s.runLinearStatic()
    assert s.getDisplacements() == pytest.approx(dense, rel=1e-5, abs=1e-9)


def test_iterative_storage_solves_a_solid_block_as_the_direct_solver(solver):
    """ITERATIVE: a block of 8 x 2 x 2 hexahedra clamped at x = 0 under an end
    shear gives the sparse direct solution's displacements."""
    def block(s, storage):
        s.addMaterial(E, NU, RHO)
        s.addSolidProperty(0)
        nx, ny, nz = 8, 2, 2
        s.storeNodes(np.array([[10.0 * i, 10.0 * j, 10.0 * k] for k in range(nz + 1) for j in range(ny + 1)
                               for i in range(nx + 1)]))

        def n(i, j, k):
            return i + (nx + 1) * (j + (ny + 1) * k)
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    s.addHexaElement(0, [n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                                         n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1),
                                         n(i, j + 1, k + 1)])
        for k in range(nz + 1):
            for j in range(ny + 1):
                for dof in range(3):
                    s.addConstraint(n(0, j, k), dof)
                s.addForce(n(nx, j, k), 2, -10.0)
        s.setStorageSystem(storage)
        s.runLinearStatic()
        return np.array(s.getDisplacements())

    iterative = block(solver, zc.StorageSystem.ITERATIVE)
    direct = block(zc.ZELTO(), zc.StorageSystem.SPARSE)
    assert np.abs(iterative).max() > 0.0
    assert iterative == pytest.approx(direct, rel=1e-6, abs=1e-7 * np.abs(direct).max())


def test_clear_methods(solver):
    s = build_cantilever(solver)
    s.addForce(TIP, 2, 100.0)
    s.setNfaNumModes(7)
    s.addMaterialOrientation([1, 0, 0], [0, 1, 0])
    s.runLinearStatic()
    s.clearNodes()
    assert (s.getNumNodes(), s.getNumElements()) == (0, 10)
    build_cantilever(s)
    s.clearElements()
    assert (s.getNumNodes(), s.getNumElements()) == (11, 0)
    s.clear()
    assert (s.getNumNodes(), s.getNumElements()) == (0, 0)
    assert s.getDisplacements().shape == (0, 6)
    assert s.getVonMisesStresses().shape == (0,)
    assert s.getNfaNumModes() == 7
    assert s.addMaterialOrientation([1, 0, 0], [0, 1, 0]) == 0
    # The object is reusable for another model.
    build_cantilever(s)
    s.addForce(TIP, 2, 100.0)
    s.runLinearStatic()
    fresh = zc.ZELTO()
    for name in ("clear", "clearMaterials", "clearProperties", "clearNodes", "clearElements", "clearConstraints",
                 "clearMpcs", "clearLoad", "clearMaterialOrientations"):
        assert getattr(fresh, name)() is None
        getattr(fresh, name)()
