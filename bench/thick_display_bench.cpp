// The thick display of a shell structure on a large mesh, without windows:
// what selecting the structure costs before the view can draw it.
//  - the thick models the main frame makes (every structure, and the
//    selected one) and the comparison with the models it holds;
//  - the thick geometry of the model (slabs, joins, walls, weld groups);
//  - the view's whole rebuild when it is given the model (the thick geometry
//    and every geometry list, View3DScene::SetThickModel);
//  - the resident memory it adds.
// Figures are medians of the repeats.
//
// The model is an n x n plate of quadrilaterals (n = 1000: 1,000,000 shells)
// with a gentle wave in it, made through the mesh library, one shell
// structure over all of it.
//
// Usage: bench_thick_display [n] [repeats]   (defaults 1000 3; 316 gives 100,000 shells)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "views/ThickDisplay.h"
#include "views/ThickModelBuild.h"
#include "views/View3DScene.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

void Row(const char* what, double value, const char* unit) { std::printf("| %-52s | %10.3f | %-4s |\n", what, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (n < 1 || repeats < 1) {
        std::fprintf(stderr, "usage: bench_thick_display [n] [repeats]\n");
        return 2;
    }

    ProjectData project;
    {
        MeshData mesh;
        mesh.library.reset(Lattisor::CreateLattisor());
        Lattisor::ILattisor& lib = *mesh.library;
        lib.ReserveVertexElements((n + 1) * (n + 1));
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) lib.AddVertexElement(i, j, 2.0 * std::sin(0.05 * i) * std::cos(0.03 * j));
        lib.ReserveSurfaceElements(n * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = i + j * (n + 1);
                lib.AddQuadSurfaceElement(a, a + 1, a + n + 2, a + n + 1);
            }
        mesh.AssignNewElementIds({});
        std::vector<int> all(static_cast<std::size_t>(n) * n);
        for (std::size_t e = 0; e < all.size(); ++e) all[e] = static_cast<int>(e);
        NamedSet skins;
        skins.name = "skins";
        skins.setIndex = lib.CreateSurfaceElementSet(all.data(), static_cast<int>(all.size()));
        const std::int32_t setId = mesh.surfaceSets.Add(std::move(skins));
        project.ReplaceMesh(std::move(mesh));
        ShellPropertyDef property;
        property.thickness = 0.2;
        if (!project.shellProperties.Put(1, std::move(property))) return 1;
        ShellStructureDef structure;
        structure.name = "skins";
        structure.shellPropertyId = 1;
        structure.surfaceSetId = setId;
        if (!project.shellStructures.Put(2, std::move(structure))) return 1;
    }
    std::shared_ptr<const MeshData> mesh = project.ViewMesh();

    std::vector<double> models, compare, thick, scene;
    std::size_t thickVertices = 0, quads = 0, lines = 0;
    long rssAdded = 0;
    for (int r = 0; r < repeats; ++r) {
        // What the main frame does on selecting the structure.
        auto t0 = Clock::now();
        std::shared_ptr<ThickModel> all = BuildThickModel(project, true, -1, -1);
        std::shared_ptr<ThickModel> selected = BuildThickModel(project, false, 2, -1);
        models.push_back(Seconds(t0, Clock::now()));
        std::shared_ptr<ThickModel> held = BuildThickModel(project, true, -1, -1);
        t0 = Clock::now();
        const bool same = SameThickModel(all, held);
        compare.push_back(Seconds(t0, Clock::now()));
        if (!same) std::fprintf(stderr, "the models differ\n");

        // The thick geometry alone.
        GeometrySource source;
        source.library = mesh->library.get();
        const double* xyz = source.library->GetVertexElementsDefinition();
        const std::vector<float> positions(xyz, xyz + static_cast<std::size_t>(source.library->GetNumberOfVertexElements()) * 3);
        ThickGeometry g;
        t0 = Clock::now();
        BuildThickGeometry(g, selected.get(), source, positions, 30.0);
        thick.push_back(Seconds(t0, Clock::now()));
        thickVertices = g.VertexCount();
        quads = g.shellQuads.size() / 4;
        lines = g.shellLines.size() / 2;
        g = ThickGeometry{};

        // A view of the mesh given the model: everything it rebuilds.
        View3DScene view;
        view.SetMeshData(mesh, 800, 600);
        const long before = bench::ResidentKiB();
        t0 = Clock::now();
        view.SetThickModel(all, selected);
        scene.push_back(Seconds(t0, Clock::now()));
        rssAdded = bench::ResidentKiB() - before;
    }

    std::printf("thick display of a %d x %d quadrilateral plate: %d shells; %zu thick vertices, %zu quads, %zu lines\n\n",
                n, n, n * n, thickVertices, quads, lines);
    std::printf("| %-52s | %10s | %-4s |\n|%s|%s|%s|\n", "measure", "value", "unit", std::string(54, '-').c_str(),
                std::string(12, '-').c_str(), std::string(6, '-').c_str());
    Row("thick models made (every structure, the selected one)", Median(models), "s");
    Row("thick models compared with those held", Median(compare), "s");
    Row("thick geometry built", Median(thick), "s");
    Row("view given the model (thick geometry, every list)", Median(scene), "s");
    Row("resident memory added by the view's rebuild", rssAdded / 1024.0, "MiB");
    return 0;
}
