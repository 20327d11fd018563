// Helpers of the importer tests: a temporary folder, files written there,
// meshes written by gmsh itself at test time and what gmsh's own reader finds
// in them (the outside answer the readers are checked against).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace import_test {

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object dies.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvolen-import-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes bytes to the file name in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }

private:
    std::filesystem::path path_;
};

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Why gmsh cannot be used here, or empty when it can.
inline std::string GmshMissing() {
    if (std::string(TARVOLEN_GMSH).empty()) return "gmsh is not installed";
    const std::string probe = Quoted(TARVOLEN_PYTHON) + " -c 'import gmsh' > /dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return "the gmsh Python module is not installed";
    return {};
}

#define REQUIRE_GMSH()                                          \
    do {                                                        \
        const std::string missing = import_test::GmshMissing(); \
        if (!missing.empty()) GTEST_SKIP() << missing;          \
    } while (0)

// Meshes the gmsh script (a .geo script text) with gmsh's command line:
// dimension, then the further options (format, order, ...), into out.
inline bool RunGmsh(const TempDir& dir, const std::string& script, int dimension, const std::string& options,
                    const std::string& out) {
    const std::string geo = dir.Write("model.geo", script);
    const std::string log = dir.File("gmsh.log");
    const std::string command = Quoted(TARVOLEN_GMSH) + " " + Quoted(geo) + " -" + std::to_string(dimension) + " " +
                                options + " -o " + Quoted(out) + " > " + Quoted(log) + " 2>&1";
    if (std::system(command.c_str()) == 0) return true;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    ADD_FAILURE() << "gmsh failed: " << command << "\n" << text.str();
    return false;
}

// What gmsh's own reader finds in a mesh file.
struct GmshView {
    struct Node {
        double x, y, z;
    };
    struct Element {
        int type;
        std::vector<std::int32_t> nodes;
    };
    struct Group {
        std::string name;
        std::vector<std::int32_t> members;  // element tags; node tags for dimension 0
    };
    std::map<std::int32_t, Node> nodes;
    std::map<std::int32_t, Element> elements;
    std::map<std::pair<int, int>, Group> groups;  // (dimension, physical tag)
};

inline bool ReadWithGmsh(const TempDir& dir, const std::string& msh, GmshView& view) {
    const std::string out = dir.File("gmsh_view.txt");
    const std::string command =
        Quoted(TARVOLEN_PYTHON) + " " + Quoted(TARVOLEN_GMSH_READER) + " " + Quoted(msh) + " > " + Quoted(out) + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "gmsh's reader failed on " << msh;
        return false;
    }
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "N") {
            std::int32_t tag;
            std::string x, y, z;
            fields >> tag >> x >> y >> z;
            view.nodes[tag] = {std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr),
                               std::strtod(z.c_str(), nullptr)};
        } else if (kind == "E") {
            std::int32_t tag;
            GmshView::Element element;
            fields >> tag >> element.type;
            for (std::int32_t n; fields >> n;) element.nodes.push_back(n);
            view.elements[tag] = std::move(element);
        } else if (kind == "G") {
            const std::size_t tab = line.find('\t');
            std::istringstream head(line.substr(0, tab));
            std::string g;
            int dimension, tag;
            head >> g >> dimension >> tag;
            GmshView::Group group;
            std::getline(head >> std::ws, group.name);
            std::istringstream members(line.substr(tab + 1));
            for (std::int32_t m; members >> m;) group.members.push_back(m);
            view.groups[{dimension, tag}] = std::move(group);
        }
    }
    return true;
}

}  // namespace import_test
