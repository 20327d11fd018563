// Writes the sample project of the format tests (SampleProject.h) to the path
// given: make_sample_project tests/data/sample.tarvolen. Run it only when the
// file format changes on purpose; the committed sample guards against changes
// that are not.
#include <cstdio>

#include "SampleProject.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_project <output.tarvolen>\n");
        return 2;
    }
    sample::Project s;
    sample::Build(s, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::string error;
    if (!SaveProject(argv[1], s.pages, s.layoutText, *s.project, s.Trees(), true, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
