// Writes the bundled example project, the parametric wing box of WingBox.h
// with the analysis model and tasks of WingBoxModel.h, to the path given: make_wing_box examples/wing_box/wing_box.tarvolen. Every
// line the operations log is printed; the program fails when any of them is
// an error or a warning, so the committed example always builds cleanly.
#include <cstdio>

#include "WingBoxModel.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wing_box <output.tarvolen>\n");
        return 2;
    }
    int problems = 0;
    const LogLine log = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        problems += line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0;
    };
    wing_box::Document d;
    wing_box::Build(d, log);
    if (!wing_box::AddModelAndTasks(d, log)) ++problems;
    const MeshData& mesh = std::as_const(*d.project).Mesh();
    std::printf("%zu vertices, %zu line, %zu surface and %zu volume elements\n", mesh.vertexIds.size(),
                mesh.lineIds.size(), mesh.surfaceIds.size(), mesh.volumeIds.size());
    if (problems > 0) {
        std::fprintf(stderr, "%d error or warning line(s): nothing written\n", problems);
        return 1;
    }
    std::string error;
    if (!SaveProject(argv[1], d.pages, d.layoutText, *d.project, d.Trees(), true, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
