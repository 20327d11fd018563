// Time of one element's stiffness, mass and geometric stiffness matrix per
// class (the work matrix assembly does per element), single thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DenseMatrix.h"
#include "Zelto.h"
#include "elements/ElemBeam.h"
#include "elements/ElemHexa.h"
#include "elements/ElemQuad.h"
#include "elements/ElemTetra.h"
#include "elements/ElemTria.h"
#include "elements/ElemWedge.h"
#include "elements/Materials.h"
#include "elements/Properties.h"

namespace {

using namespace ZELTO;

// One element with its property, material and displacements, all made before timing starts.
// Members are destroyed in reverse order, so the element goes before the property and material
// whose pointers were handed on in the constructor.
struct Fixture {
    MaterialRecord material;
    // Eight nodes, x, y, z each: 0 to 3 near z = 0, 4 to 7 above them near z = 1. The corners are
    // shifted, so no element is a perfect cube or square.
    std::vector<float> xyz = {0, 0, 0, 1.1f, 0.1f, 0, 1.2f, 0.9f, 0.05f, -0.1f, 1.0f, 0,
                              0, 0, 1, 1.0f, 0, 1.1f, 1.1f, 1.0f, 1.0f, 0, 1.1f, 0.9f};
    std::unique_ptr<Property> property;
    std::unique_ptr<Elem> element;
    std::vector<double> u;

    explicit Fixture(int kind) {
        material.E = 70000.0f;
        material.nu = 0.3f;
        material.rho = 2.7e-9f;
        computeMaterialMatrices(material);
        const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        // Five x, y pairs whose last repeats the first: a closed outline 1 wide and 2 high.
        const float square[10] = {0, 0, 1, 0, 1, 2, 0, 2, 0, 0};
        const float up[3] = {0, 0, 1};
        switch (kind) {
            case 0: property = std::make_unique<PropertySolid>(0); element = std::make_unique<ElemHexa>(0, nodes); break;
            case 1: {
                property = std::make_unique<PropertySolid>(0);
                // Triangle 0, 1, 2 and the nodes above it, each number 4 higher.
                const int w[6] = {0, 1, 2, 4, 5, 6};
                element = std::make_unique<ElemWedge>(0, w);
                break;
            }
            case 2: {
                property = std::make_unique<PropertySolid>(0);
                // Corner 0 and its three neighbours along the edges.
                const int t[4] = {0, 1, 3, 4};
                element = std::make_unique<ElemTetra>(0, t);
                break;
            }
            case 3: property = std::make_unique<PropertyShell>(0, 0.1f); element = std::make_unique<ElemQuad>(0, nodes); break;
            case 4: property = std::make_unique<PropertyShell>(0, 0.1f); element = std::make_unique<ElemTria>(0, nodes); break;
            default:
                property = std::make_unique<PropertyBeam>(0, 10, square);
                element = std::make_unique<ElemBeam>(0, nodes, up);
                break;
        }
        // The order matters: the material matrices are computed above, the property takes the
        // material, then the element takes the property.
        property->prepare(&material);
        element->prepare(property.get(), xyz.data(), 8);
        // Varied, repeatable displacements, not all zero: u[0] = 0, u[1] is about 8.4e-4. Only the
        // geometric stiffness run reads them.
        for (int d = 0; d < element->numDofs; ++d) u.push_back(1e-3 * std::sin(d));
    }
};

// Indexed by the same number as the switch in Fixture, so both must keep one order.
const char* kNames[] = {"Hexa", "Wedge", "Tetra", "Quad", "Tria", "Beam"};

void BM_Stiffness(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    // Declared outside the loop so that one matrix object serves all iterations.
    DenseMatrix K;
    for (auto _ : state) {
        f.element->computeStiffnessMatrix(K);
        // Makes the result count as used, so the compiler can't drop the computation.
        benchmark::DoNotOptimize(K.values.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}
void BM_Mass(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    DenseMatrix M;
    for (auto _ : state) {
        f.element->computeMassMatrix(M);
        benchmark::DoNotOptimize(M.values.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}
void BM_GeometricStiffness(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    DenseMatrix KG;
    for (auto _ : state) {
        f.element->computeGeometricStiffnessMatrix(KG, f.u.data());
        benchmark::DoNotOptimize(KG.values.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}

// Both ends are included: 0 to 5 gives six runs, Hexa to Beam. A new class needs a case, a name
// and a higher end here.
BENCHMARK(BM_Stiffness)->DenseRange(0, 5);
BENCHMARK(BM_Mass)->DenseRange(0, 5);
BENCHMARK(BM_GeometricStiffness)->DenseRange(0, 5);

}  // namespace
