// Gmsh MSH 4.1 export. The outside reference is gmsh itself: `gmsh -check`
// must accept every file, and gmsh's reader (through its Python module) must
// find the nodes, elements and physical groups the mesh holds. Expected values
// come from the fixture's documented contents (TestMesh.h) and the format's
// numbering rules, not from the writer.
#include "TestMesh.h"

#include <climits>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace lattisor_test;

namespace {

// Makes one shell word for std::system. Inside single quotes only a quote itself is special, so
// each one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// Paths with spaces pass through unchanged.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Why gmsh cannot serve as the reference here, or "" when it can.
std::string gmshMissing() {
    // The lambda runs at the first call and its result is kept, so Python is started at most once
    // per process however many tests ask.
    static const std::string why = [] {
        if (std::string(LATTISOR_GMSH).empty()) return std::string("gmsh is not installed");
        const std::string probe = quoted(LATTISOR_PYTHON) + " -c 'import gmsh' > /dev/null 2>&1";
        if (std::system(probe.c_str()) != 0)
            return std::string("gmsh's Python module is not installed (Debian package python3-gmsh)");
        return std::string();
    }();
    return why;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would carry on. The do/while makes it one statement. Use it before
// any other work in a test.
#define REQUIRE_GMSH()                                                              \
    do {                                                                            \
        if (!gmshMissing().empty()) GTEST_SKIP() << gmshMissing() << ": skipped"; \
    } while (0)

using Tag = long long;
// Holds both what gmsh read and what a test expects, so the two can be compared with ==. The maps
// make the order of the reader's lines irrelevant, while coordinates must match exactly.
struct GmshView {
    std::map<Tag, std::array<double, 3>> nodes;
    // The node list keeps the order within the element, so a wrong vertex order fails the
    // comparison even if the set of nodes is right.
    std::map<Tag, std::pair<int, std::vector<Tag>>> elements;             // type, nodes
    // The key is (dimension, group number), since the same number may occur in several dimensions.
    // In the expected values, members are node numbers for dimension 0 and element numbers for the
    // other dimensions, in ascending order.
    std::map<std::pair<int, int>, std::pair<std::string, std::vector<Tag>>> groups;  // name, members
};

// Runs `gmsh -check` on the file and reads it with gmsh's reader.
GmshView readWithGmsh(const std::string& msh, const TempFolder& folder) {
    // Failures here are EXPECTs because ASSERT cannot be used in a function that returns a value.
    // After a failed check or read the caller still gets a view, possibly partial, and its own
    // comparisons run too.
    GmshView view;
    const std::string log = folder.file("check.log");
    const int check = std::system((quoted(LATTISOR_GMSH) + " -check " + quoted(msh) + " > " + quoted(log) + " 2>&1").c_str());
    const std::string checkText = fileText(log);
    EXPECT_EQ(check, 0) << checkText;
    // The log is searched as well as the exit status, so a reported error fails the test even when
    // gmsh exits with 0.
    EXPECT_EQ(checkText.find("Error"), std::string::npos) << checkText;

    const std::string out = folder.file("read.txt");
    // Standard error goes into the same file as the data, so a Python traceback shows up in the
    // failure text below.
    const int read = std::system(
        (quoted(LATTISOR_PYTHON) + " " + quoted(LATTISOR_GMSH_READER) + " " + quoted(msh) + " > " + quoted(out) + " 2>&1")
            .c_str());
    const std::string text = fileText(out);
    EXPECT_EQ(read, 0) << text;
    std::istringstream lines(text);
    // One record per line, with its first word as the kind: N for a node, E for an element, G for
    // a physical group.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "N") {
            Tag tag;
            std::array<double, 3> p;
            in >> tag >> p[0] >> p[1] >> p[2];
            view.nodes[tag] = p;
        } else if (kind == "E") {
            Tag tag;
            int type;
            in >> tag >> type;
            std::vector<Tag> nodes;
            // Reads to the end of the line, so the number of nodes need not be known from the
            // element type.
            for (Tag n; in >> n;) nodes.push_back(n);
            view.elements[tag] = {type, nodes};
        } else if (kind == "G") {
            int dim, ptag;
            in >> dim >> ptag;
            // Skips the single separator after the group number, which would otherwise become the
            // first character of the name.
            in.get();
            std::string name;
            // Names may contain spaces, as in "corner points", so a tab ends them. This relies on
            // the export refusing names with tabs, which the invalid input test checks.
            std::getline(in, name, '\t');
            std::vector<Tag> members;
            for (Tag t; in >> t;) members.push_back(t);
            view.groups[{dim, ptag}] = {name, members};
        } else {
            // Stray output, such as a warning or traceback, counts as a failure instead of being
            // ignored.
            ADD_FAILURE() << "unexpected reader output: " << line;
        }
    }
    return view;
}

// The fixture's contents (TestMesh.h) with their gmsh element types
// (line 1, triangle 2, quadrangle 3, tetrahedron 4, hexahedron 5, prism 6).
const double kCoords[13][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                               {0, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {0.5, 0.5, 2}, {5, 5, 5}};
// Vertices are indices from 0 into kCoords, not node numbers; expectedView translates them. Vertex
// 12 occurs in none of the three tables below, which makes it the free vertex.
struct FixtureElement {
    int type;
    std::vector<int> vertices;
};
const std::vector<FixtureElement> kLines = {{1, {0, 1}}, {1, {1, 8}}, {1, {8, 9}}, {1, {3, 0}}};
const std::vector<FixtureElement> kSurfaces = {{3, {0, 1, 2, 3}}, {2, {8, 9, 2}}, {3, {4, 5, 6, 7}}, {2, {5, 10, 6}}};
const std::vector<FixtureElement> kVolumes = {
    {5, {0, 1, 2, 3, 4, 5, 6, 7}}, {6, {1, 8, 2, 5, 10, 6}}, {4, {4, 5, 7, 11}}};

// What gmsh should find, given the node number of each vertex, the element
// numbers of each kind, and the point elements (vertex, number).
GmshView expectedView(const std::function<Tag(int)>& nodeTag, const std::vector<Tag>& lineTags,
                      const std::vector<Tag>& surfaceTags, const std::vector<Tag>& volumeTags,
                      const std::vector<std::pair<int, Tag>>& points) {
    // The groups stay empty here: each test that needs them compares them against its own list.
    GmshView view;
    for (int v = 0; v < 13; ++v) view.nodes[nodeTag(v)] = {kCoords[v][0], kCoords[v][1], kCoords[v][2]};
    // Element e takes the number tags[e], so each number list needs one entry per element, in
    // table order. With the default numbers, surface 1 has vertices {8, 9, 2} and becomes element
    // 6 with nodes {9, 10, 3}.
    auto add = [&](const std::vector<FixtureElement>& elements, const std::vector<Tag>& tags) {
        for (std::size_t e = 0; e < elements.size(); ++e) {
            std::vector<Tag> nodes;
            for (int v : elements[e].vertices) nodes.push_back(nodeTag(v));
            view.elements[tags[e]] = {elements[e].type, nodes};
        }
    };
    add(kLines, lineTags);
    add(kSurfaces, surfaceTags);
    add(kVolumes, volumeTags);
    // Type 15 is gmsh's point element, which has one node.
    for (const auto& [v, tag] : points) view.elements[tag] = {15, {nodeTag(v)}};
    return view;
}

}  // namespace

TEST(LattisorMsh, DefaultExportReadsBackInGmsh) {
    REQUIRE_GMSH();
    TempFolder folder;
    MeshPtr m = mixedMesh();
    const std::string path = folder.file("mixed.msh");
    ASSERT_EQ(m->ExportToMSH(path.c_str(), nullptr), 0) << m->GetErrorMessage();
    const GmshView view = readWithGmsh(path, folder);

    // Nodes: vertex index + 1. Elements: lines 1-4, surfaces 5-8, volumes
    // 9-11, then point elements for the vertices of vertex sets (0, 3, 9, 12)
    // and the free vertex (12), in vertex order.
    const GmshView expected = expectedView([](int v) { return Tag{v} + 1; }, {1, 2, 3, 4}, {5, 6, 7, 8},
                                           {9, 10, 11}, {{0, 12}, {3, 13}, {9, 14}, {12, 15}});
    // Nodes and elements are numbered separately: node 1 and element 1 both exist here.
    EXPECT_EQ(view.nodes, expected.nodes);
    EXPECT_EQ(view.elements, expected.elements);
    // Every set a group of its dimension, tag = set index + 1; vertex set 1 is
    // empty, so gmsh sees no group for it. Overlapping sets share elements.
    const decltype(view.groups) groups = {
        {{0, 1}, {"vertex_set_0", {1, 4, 13}}},   {{0, 3}, {"vertex_set_2", {10, 13}}},
        {{1, 1}, {"line_set_0", {1, 2, 3, 4}}},   {{1, 2}, {"line_set_1", {3}}},
        {{2, 1}, {"surface_set_0", {5, 6, 7, 8}}}, {{2, 2}, {"surface_set_1", {6, 8}}},
        {{3, 1}, {"volume_set_0", {9, 10, 11}}},  {{3, 2}, {"volume_set_1", {11}}},
    };
    // Vertex set 0 holds vertices 0, 3 and 12, so its members are nodes 1, 4 and 13, not the point
    // elements 12, 13 and 15.
    EXPECT_EQ(view.groups, groups);
    // Without options there is no comment, and the section must then be absent, not empty.
    EXPECT_EQ(fileText(path).find("$Comments"), std::string::npos);
}

TEST(LattisorMsh, GivenNamesNumbersAndComment) {
    REQUIRE_GMSH();
    TempFolder folder;
    MeshPtr m = mixedMesh();
    int vertexTags[13];
    // Numbers fall from 1000 to 988 as the vertex index rises, so an export that takes node
    // numbers to follow vertex order fails.
    for (int v = 0; v < 13; ++v) vertexTags[v] = 1000 - v;
    const int lineTags[] = {7, 3, 5, 1};
    // Out of order on purpose, and with gaps: 1, 3, 5 and 7 are taken, which leaves 2, 4, 6 and 8
    // for the four point elements.
    const int surfaceTags[] = {70, 30, 50, 10};
    const int volumeTags[] = {700, 300, INT_MAX};
    // A null entry leaves that one set out. A names array that is not set at all, like
    // lineSetNames in this test, gives the default names instead.
    const char* vertexNames[] = {"corner points", nullptr, "free"};
    // The second name contains a multi-byte UTF-8 character, which must come back from gmsh byte
    // for byte.
    const char* surfaceNames[] = {"skin", "tail \xE2\x9C\x88"};
    const char* volumeNames[] = {nullptr, "apex"};
    Lattisor::MshExportOptions options;
    options.vertexSetNames = vertexNames;
    options.surfaceSetNames = surfaceNames;
    options.volumeSetNames = volumeNames;
    options.vertexTags = vertexTags;
    options.lineTags = lineTags;
    options.surfaceTags = surfaceTags;
    options.volumeTags = volumeTags;
    // The CR LF pair must count as one line break: the file is expected to hold a single newline
    // there, and one more after the last line.
    options.comment = "Exported by a test\r\nsecond line";
    const std::string path = folder.file("named.msh");
    ASSERT_EQ(m->ExportToMSH(path.c_str(), &options), 0) << m->GetErrorMessage();
    const GmshView view = readWithGmsh(path, folder);

    // Numbers after the largest (INT_MAX) would not fit what gmsh reads, so
    // the point elements take the smallest unused numbers: 2, 4, 6, 8.
    const GmshView expected = expectedView([](int v) { return Tag{1000 - v}; }, {7, 3, 5, 1}, {70, 30, 50, 10},
                                           {700, 300, INT_MAX}, {{0, 2}, {3, 4}, {9, 6}, {12, 8}});
    EXPECT_EQ(view.nodes, expected.nodes);
    EXPECT_EQ(view.elements, expected.elements);
    // Volume set 0 has no name: it is left out.
    const decltype(view.groups) groups = {
        {{0, 1}, {"corner points", {988, 997, 1000}}},
        {{0, 3}, {"free", {988, 991}}},
        {{1, 1}, {"line_set_0", {1, 3, 5, 7}}},
        {{1, 2}, {"line_set_1", {5}}},
        {{2, 1}, {"skin", {10, 30, 50, 70}}},
        {{2, 2}, {"tail \xE2\x9C\x88", {10, 30}}},
        {{3, 2}, {"apex", {INT_MAX}}},
    };
    // Leaving out volume set 0 does not renumber the rest: "apex" keeps number 2. Members are
    // sorted by number, so surfaces 1 and 3, numbered 30 and 10, appear as {10, 30}.
    EXPECT_EQ(view.groups, groups);
    // Checked in the raw text because GmshView carries no comment. It also fixes the section's
    // place, directly after the format header.
    EXPECT_NE(fileText(path).find("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Comments\nExported by a test\nsecond "
                                  "line\n$EndComments\n"),
              std::string::npos);
}

TEST(LattisorMsh, VerticesOfSetsLeftOutAreNotPoints) {
    REQUIRE_GMSH();
    TempFolder folder;
    MeshPtr m = mixedMesh();
    // An array of nulls, unlike a null array pointer, drops all three vertex sets.
    const char* noNames[] = {nullptr, nullptr, nullptr};
    Lattisor::MshExportOptions options;
    options.vertexSetNames = noNames;
    const std::string path = folder.file("points.msh");
    ASSERT_EQ(m->ExportToMSH(path.c_str(), &options), 0) << m->GetErrorMessage();
    const GmshView view = readWithGmsh(path, folder);
    // Only the free vertex 12 is still a point element (number 12, after the 11 elements).
    std::map<Tag, std::vector<Tag>> points;
    for (const auto& [tag, element] : view.elements)
        if (element.first == 15) points[tag] = element.second;
    // Vertices 0, 3 and 9 were points only through their sets. Vertex 12 is in sets too, but stays
    // because no other element uses it; its node number is 12 + 1 = 13.
    EXPECT_EQ(points, (std::map<Tag, std::vector<Tag>>{{12, {13}}}));
    // The first part of the key is the dimension, so this says that no vertex group is left.
    for (const auto& [key, group] : view.groups) EXPECT_NE(key.first, 0) << group.first;
}

TEST(LattisorMsh, EmptyMeshIsAValidFile) {
    REQUIRE_GMSH();
    TempFolder folder;
    MeshPtr m = newMesh();
    const std::string path = folder.file("empty.msh");
    ASSERT_EQ(m->ExportToMSH(path.c_str(), nullptr), 0) << m->GetErrorMessage();
    const GmshView view = readWithGmsh(path, folder);
    // A reader that failed would give an empty view too; the expectations inside readWithGmsh tell
    // the two cases apart.
    EXPECT_TRUE(view.nodes.empty());
    EXPECT_TRUE(view.elements.empty());
}

// Invalid names, numbers, comments and files are refused before anything is
// written: an existing file stays as it was and no partial file is left.
TEST(LattisorMsh, InvalidInputIsRefusedAndNothingIsWritten) {
    // Each case puts one defect into otherwise default options, and the message must name the
    // place of that defect. No gmsh is needed, as no file should come out.
    struct Case {
        const char* what;
        std::function<void(Lattisor::MshExportOptions&)> set;
        const char* mention;  // part of the expected text
    };
    // These arrays are static so that the lambdas below can use them without capturing them.
    static const char* quote[] = {"a\"b", nullptr, nullptr};
    static const char* lineBreak[] = {"first\nsecond", "ok"};
    static const char* emptyName[] = {"ok", ""};
    static const char* notUtf8[] = {"caf\xE9", "ok"};
    static const char* tab[] = {nullptr, "a\tb"};
    static int zeroNode[13], negativeNode[13], twiceNode[13];
    // All three start as the valid numbers 1 to 13, so the one entry changed afterwards is the
    // sole reason for refusal.
    for (int v = 0; v < 13; ++v) zeroNode[v] = negativeNode[v] = twiceNode[v] = v + 1;
    zeroNode[4] = 0;
    negativeNode[12] = -3;
    // Vertex 1 already has number 2, so the message must name both vertices, 1 and 9.
    twiceNode[9] = 2;
    static const int zeroLine[] = {1, 2, 0, 4};
    // All element kinds share one numbering: surface element 2 asks for number 2, which line
    // element 1 has by default.
    static const int clashWithLines[] = {10, 11, 2, 12};  // lines keep their default 1..4
    static const int twiceVolume[] = {20, 21, 20};
    const std::vector<Case> cases = {
        {"double quote", [](auto& o) { o.vertexSetNames = quote; }, "vertex set 0"},
        {"line break", [](auto& o) { o.lineSetNames = lineBreak; }, "line set 0"},
        {"empty name", [](auto& o) { o.surfaceSetNames = emptyName; }, "surface set 1 is empty"},
        {"not UTF-8", [](auto& o) { o.volumeSetNames = notUtf8; }, "volume set 0 is not valid UTF-8"},
        {"tab", [](auto& o) { o.volumeSetNames = tab; }, "volume set 1"},
        {"node number 0", [](auto& o) { o.vertexTags = zeroNode; }, "vertexTags[4] is 0"},
        {"negative node number", [](auto& o) { o.vertexTags = negativeNode; }, "vertexTags[12] is -3"},
        {"node number twice", [](auto& o) { o.vertexTags = twiceNode; }, "vertexTags[1] and vertexTags[9]"},
        {"element number 0", [](auto& o) { o.lineTags = zeroLine; }, "lineTags[2] is 0"},
        {"element number across kinds", [](auto& o) { o.surfaceTags = clashWithLines; },
         "line element 1 and surface element 2 both have element number 2"},
        {"element number twice", [](auto& o) { o.volumeTags = twiceVolume; }, "volume element 0 and volume element 2"},
        {"comment line with $", [](auto& o) { o.comment = "fine\n$EndComments\n$Nodes"; }, "line 2 of the comment"},
        {"comment line with $ after CR", [](auto& o) { o.comment = "fine\r$Nodes"; }, "line 2 of the comment"},
        {"comment not UTF-8", [](auto& o) { o.comment = "\xFF"; }, "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder per case, so that leftovers of one case cannot show up in the listing of
        // the next.
        TempFolder folder;
        // The stream below is a temporary, closed at the end of its statement, so the old contents
        // are on disk before the export runs.
        const std::string path = folder.file("kept.msh");
        { std::ofstream(path) << "previous contents\n"; }
        MeshPtr m = mixedMesh();
        Lattisor::MshExportOptions options;
        c.set(options);
        EXPECT_NE(m->ExportToMSH(path.c_str(), &options), 0);
        const std::string text = m->GetErrorMessage();
        EXPECT_TRUE(text.starts_with("ExportToMSH: ")) << text;
        EXPECT_NE(text.find(c.mention), std::string::npos) << text;
        EXPECT_EQ(fileText(path), "previous contents\n");
        // The listing catches a temporary or partial file left beside the target, which comparing
        // the contents alone would miss.
        EXPECT_EQ(folder.files(), (std::vector<std::string>{"kept.msh"}));
    }
}

TEST(LattisorMsh, FilesThatCannotBeWrittenAreRefused) {
    TempFolder folder;
    MeshPtr m = mixedMesh();
    std::filesystem::create_directory(folder.path() / "folder.msh");
    // The parent folder does not exist, and the export must not create it.
    const std::string missing = folder.file("no-such-folder/mesh.msh");
    // Here the target name is already taken by a folder.
    const std::string isFolder = folder.file("folder.msh");
    for (const std::string& path : {missing, isFolder}) {
        SCOPED_TRACE(path);
        EXPECT_NE(m->ExportToMSH(path.c_str(), nullptr), 0);
        // The message must contain the path, so that the user can tell which file failed.
        EXPECT_NE(std::string(m->GetErrorMessage()).find(path), std::string::npos) << m->GetErrorMessage();
        // The same listing holds for both paths: the existing folder is still there and nothing
        // was added next to it.
        EXPECT_EQ(folder.files(), (std::vector<std::string>{"folder.msh"}));
    }
}
