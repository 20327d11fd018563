// The material matrices that the elements read from a material record.
#pragma once

#include "zelto/ZeltoCore.h"

namespace ZELTO {

struct MaterialRecord;

// Checks one material for physical admissibility and computes its matrices.
//
// Isotropic (kind 0): E must be finite and positive (1), rho finite and
// positive (3), Poisson's ratio strictly inside (-1, 0.5) (2; at either end
// the solid or plane-stress matrix would be infinite). Computes G = E/(2nu+2)
// in single precision, `planeStress` (order 11, 22, 12) and `elasticity`
// (Voigt order 11, 22, 33, 23, 13, 12, shear diagonal G); `compliance` is
// cleared.
//
// Orthotropic (kind 1): the moduli E1, E2, E3, G12, G13, G23 must be finite
// and positive, the ratios finite, and the normal compliance positive definite
// (each nu_ij^2 E_j/E_i < 1 and 1 - a - b - c - 2 nu12 nu23 nu13 E3/E1 > 0),
// else 63; rho finite and positive (3). Computes `compliance` (normal block S,
// shear diagonal 1/G23, 1/G13, 1/G12) and `elasticity` (inverse of S, shear
// diagonal G23, G13, G12); E, nu and G hold E1, nu12 and G12.
//
// On failure the record's matrices are left as they were. Returns 0 or the code.
ZELTO_ERROR computeMaterialMatrices(MaterialRecord& material);

}  // namespace ZELTO
