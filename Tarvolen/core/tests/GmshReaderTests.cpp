// The Gmsh reader against files that gmsh itself writes at test time (read
// back by gmsh's own reader for the answer), and against small hand-written
// files for every message and edge the format allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "ImporterTestSupport.h"
#include "importers/GmshReader.h"

namespace {

using import_test::GmshView;
using import_test::TempDir;

// Gmsh's element types as its documentation gives them: dimension and corner
// nodes (the first nodes of an element's list).
struct TypeInfo {
    // Also the first half of a physical group's key, and the index that picks vertex, line,
    // surface or volume sets.
    int dimension;
    int corners;
};
// Kept apart from the reader's own `GmshElementTypeTable`, so that a wrong corner count there is
// not repeated in the expected answer. `at` throws for a type not listed, such as the pyramid 7,
// so a new script must produce listed types or add its own.
const std::map<int, TypeInfo> kGmshTypes = {
    {1, {1, 2}},  {2, {2, 3}},  {3, {2, 4}},  {4, {3, 4}},  {5, {3, 8}},  {6, {3, 6}},
    {8, {1, 2}},  {9, {2, 3}},  {10, {2, 4}}, {11, {3, 4}}, {12, {3, 8}}, {13, {3, 6}},
    {15, {0, 1}}, {16, {2, 4}}, {17, {3, 8}}, {18, {3, 6}},
};

// A box of tetrahedra with physical groups of every dimension: a named
// volume, two surfaces sharing one name, an unnamed surface group, a named
// curve and a named point.
const char* const kBoxScript = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 1};
Physical Volume("solid") = {1};
Physical Surface("skin") = {1, 2};
Physical Surface(7) = {3};
Physical Curve("edge") = {1};
Physical Point("corner") = {1};
Mesh.MeshSizeMax = 0.5;
)";

// A block of hexahedra (extruded and recombined) with a named bottom face.
const char* const kBlockScript = R"(Point(1) = {0, 0, 0};
line[] = Extrude {1, 0, 0} { Point{1}; Layers{3}; };
face[] = Extrude {0, 1, 0} { Line{line[1]}; Layers{2}; Recombine; };
body[] = Extrude {0, 0, 1} { Surface{face[1]}; Layers{2}; Recombine; };
Physical Volume("block") = {body[1]};
Physical Surface("bottom") = {face[1]};
Physical Curve("spar") = {line[1]};
)";

// A slab of prisms: triangles extruded in layers.
const char* const kSlabScript = R"(SetFactory("OpenCASCADE");
Rectangle(1) = {0, 0, 0, 1, 1};
Mesh.MeshSizeMax = 0.4;
out[] = Extrude {0, 0, 0.5} { Surface{1}; Layers{2}; Recombine; };
Physical Volume("slab") = {out[1]};
Physical Surface("base") = {1};
)";

// The label names the case in a failure, the script is the geometry, and the options go to the
// gmsh run, where they choose file version, element order and complete or incomplete second order.
struct WrittenCase {
    const char* label;
    const char* script;
    const char* options;
};

// The same box is written in both versions and both orders, so a fault of one version's parser
// shows apart from a fault of the element handling. Setting `Mesh.SecondOrderIncomplete` to 1
// drops the nodes inside faces and volumes: 20-node instead of 27-node hexahedra, 15-node instead
// of 18-node prisms.
const WrittenCase kWrittenCases[] = {
    {"tetrahedra, 4.1", kBoxScript, "-format msh41"},
    {"tetrahedra, 2.2", kBoxScript, "-format msh22"},
    {"second-order tetrahedra, 4.1", kBoxScript, "-order 2 -format msh41"},
    {"second-order tetrahedra, 2.2", kBoxScript, "-order 2 -format msh22"},
    {"hexahedra, 4.1", kBlockScript, "-format msh41"},
    {"27-node hexahedra, 4.1", kBlockScript, "-order 2 -format msh41"},
    {"20-node hexahedra, 2.2", kBlockScript, "-order 2 -setnumber Mesh.SecondOrderIncomplete 1 -format msh22"},
    {"prisms, 2.2", kSlabScript, "-format msh22"},
    {"18-node prisms, 4.1", kSlabScript, "-order 2 -format msh41"},
    {"15-node prisms, 4.1", kSlabScript, "-order 2 -setnumber Mesh.SecondOrderIncomplete 1 -format msh41"},
};

template <class Element>
std::vector<std::int32_t> Corners(const Element& e, int count) {
    // Copies the first `count` entries of the element's node array; `count` must not exceed that
    // array's length. The callers pass `type`, which is the number of corners, or 3 for triangles.
    return std::vector<std::int32_t>(e.nodes, e.nodes + count);
}

// Everything the reader took from the file agrees with gmsh's own reading:
// the corner nodes and only they (mid nodes used by no element as a corner are
// dropped), each element with its corner nodes in gmsh's order, and each
// physical group as a set of its name with its members.
void ExpectSameAsGmsh(const FemData& model, const ImportMessages& messages, const GmshView& view) {
    // gtest evaluates the streamed message after a failure only, so `front` is not called on an
    // empty list.
    EXPECT_TRUE(messages.errors.empty()) << messages.errors.front();

    // Two sets sort the nodes: one in `corners` is needed, one in `all` but not in `corners` is
    // purely a mid node, and one in neither belongs to no element.
    std::set<std::int32_t> corners, all;
    std::map<int, std::int64_t> secondOrder;
    std::size_t lines = 0, surfaces = 0, volumes = 0;
    for (const auto& [tag, element] : view.elements) {
        const TypeInfo info = kGmshTypes.at(element.type);
        corners.insert(element.nodes.begin(), element.nodes.begin() + info.corners);
        all.insert(element.nodes.begin(), element.nodes.end());
        // An element with more nodes than corners is of second order; counting by type gives the
        // number that its warning must state.
        if (static_cast<int>(element.nodes.size()) > info.corners) ++secondOrder[element.type];
        // A comparison adds 1 or 0. Point elements, dimension 0, add to none of the three, as the
        // model holds no list of them.
        lines += info.dimension == 1;
        surfaces += info.dimension == 2;
        volumes += info.dimension == 3;
    }
    std::size_t expectedNodes = 0;
    // A node counts if it is a corner somewhere or belongs to no element at all, so loose nodes of
    // the file are kept and pure mid nodes are not.
    for (const auto& [tag, node] : view.nodes) expectedNodes += corners.count(tag) || !all.count(tag);
    // Equal counts here, together with the loop's check that every node of the model is an
    // expected one, leave no room for a missing node.
    ASSERT_EQ(model.nodes.size(), expectedNodes);
    for (const FemNode& node : model.nodes) {
        ASSERT_TRUE(view.nodes.count(node.id)) << node.id;
        const GmshView::Node& expected = view.nodes.at(node.id);
        // Compared without tolerance: both readers must arrive at the same number from the same
        // file.
        EXPECT_EQ(node.x, expected.x);
        EXPECT_EQ(node.y, expected.y);
        EXPECT_EQ(node.z, expected.z);
        EXPECT_TRUE(corners.count(node.id) || !all.count(node.id)) << "mid node " << node.id << " kept";
    }
    // The nodes of the file that are not expected in the model, needed below for the number in the
    // mid-node warning.
    const std::size_t droppedMidNodes = view.nodes.size() - expectedNodes;

    ASSERT_EQ(model.lineElements.size(), lines);
    ASSERT_EQ(model.surfaceElements.size(), surfaces);
    ASSERT_EQ(model.volumeElements.size(), volumes);
    // The ASSERT returns from this lambda alone, so a missing element is reported, `at` is not
    // reached for it, and the remaining elements are still compared.
    auto expectElement = [&](std::int32_t id, const std::vector<std::int32_t>& nodes, int dimension) {
        ASSERT_TRUE(view.elements.count(id)) << id;
        const GmshView::Element& expected = view.elements.at(id);
        const TypeInfo info = kGmshTypes.at(expected.type);
        EXPECT_EQ(info.dimension, dimension) << id;
        // Compared in order, not as sets: a reader that reordered the corners would fail although
        // the same nodes are present.
        EXPECT_EQ(nodes, std::vector<std::int32_t>(expected.nodes.begin(), expected.nodes.begin() + info.corners)) << id;
    };
    // The dimension passed in is that of the list the element was found in, so an element filed in
    // the wrong list fails against its Gmsh type.
    for (const FemLineElement& e : model.lineElements) expectElement(e.id, {e.node1, e.node2}, 1);
    for (const FemSurfaceElement& e : model.surfaceElements) {
        expectElement(e.id, Corners(e, e.type), 2);
        // A triangle leaves the fourth slot unused, and that slot must hold -1 rather than a value
        // left from elsewhere.
        if (e.type == 3) {
            EXPECT_EQ(e.nodes[3], -1);
        }
    }
    for (const FemVolumeElement& e : model.volumeElements) {
        expectElement(e.id, Corners(e, e.type), 3);
        // The array has eight slots: a tetrahedron must have -1 in slots 4 to 7, a prism in 6 and
        // 7, and for a hexahedron the loop does not run.
        for (int k = e.type; k < 8; ++k) EXPECT_EQ(e.nodes[k], -1);
    }

    // Groups of one name share a set.
    std::map<std::pair<int, std::string>, std::set<std::int32_t>> expectedSets;
    for (const auto& [key, group] : view.groups) {
        // A group without a name is expected under its tag, so the box's surface group 7 becomes
        // "physical_7". The dimension stays in the key, which keeps groups of equal name but
        // different dimension apart.
        const std::string name = group.name.empty() ? "physical_" + std::to_string(key.second) : group.name;
        // Inserting into one set joins the members of groups that share a name and drops repeats:
        // the box's "skin" holds the triangles of faces 1 and 2.
        expectedSets[{key.first, name}].insert(group.members.begin(), group.members.end());
    }
    // Indexed by dimension, so the order points, lines, surfaces, volumes must be kept.
    const std::map<std::string, FemIdSet>* maps[4] = {&model.vertexSets, &model.lineSets, &model.surfaceSets,
                                                      &model.volumeSets};
    std::size_t setCount = 0;
    for (const auto* map : maps) setCount += map->size();
    // The total over the four maps excludes sets that gmsh does not know; the loop below then
    // proves that each expected one is there.
    EXPECT_EQ(setCount, expectedSets.size());
    for (const auto& [key, members] : expectedSets) {
        const auto& map = *maps[key.first];
        ASSERT_TRUE(map.count(key.second)) << key.second;
        // The expected members come out of a `std::set`, ascending and without repeats, so the
        // model's sets have to be stored that way too.
        EXPECT_EQ(map.at(key.second), std::vector<std::int32_t>(members.begin(), members.end())) << key.second;
    }

    // The warnings: second order, mid nodes, and nothing else.
    std::set<std::string> expectedWarnings;
    for (const auto& [type, count] : secondOrder) {
        GmshElementType row;
        // The type's name is taken from the reader's own table, so this test checks the counts and
        // the wording around the name; the names themselves are spelled out in the hand-written
        // cases.
        ASSERT_TRUE(GmshElementTypeTable(type, row));
        expectedWarnings.insert(std::to_string(count) + " element(s) of type " + row.name +
                                " read as first order elements: only their corner nodes are kept");
    }
    if (droppedMidNodes > 0)
        expectedWarnings.insert(std::to_string(droppedMidNodes) + " mid node(s) of second order elements left out");
    // Compared as sets, since the order of the warnings is left free here.
    EXPECT_EQ(std::set<std::string>(messages.warnings.begin(), messages.warnings.end()), expectedWarnings);
}

TEST(GmshReader, FilesWrittenByGmshReadAsGmshReadsThem) {
    REQUIRE_GMSH();
    for (const WrittenCase& c : kWrittenCases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, so no mesh left by the previous one can be read by
        // mistake.
        TempDir dir;
        const std::string msh = dir.File("mesh.msh");
        ASSERT_TRUE(import_test::RunGmsh(dir, c.script, 3, c.options, msh));
        GmshView view;
        // The answer comes from the very file that the reader gets next, not from a second
        // meshing, so node and element tags can be compared directly.
        ASSERT_TRUE(import_test::ReadWithGmsh(dir, msh, view));
        FemData model;
        ImportMessages messages;
        ReadGmshMesh(messages, msh, model, {});
        ExpectSameAsGmsh(model, messages, view);
    }
}

TEST(GmshReader, BoxGroupsBecomeNamedSetsOfEveryKind) {
    REQUIRE_GMSH();
    for (const char* format : {"-format msh41", "-format msh22"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string msh = dir.File("box.msh");
        ASSERT_TRUE(import_test::RunGmsh(dir, kBoxScript, 3, format, msh));
        FemData model;
        ImportMessages messages;
        ReadGmshMesh(messages, msh, model, {});
        ASSERT_TRUE(messages.errors.empty());
        // The point group holds the box corner (0, 0, 1), gmsh's point 1.
        ASSERT_EQ(model.vertexSets.count("corner"), 1u);
        ASSERT_EQ(model.vertexSets.at("corner").size(), 1u);
        // The set's member is looked up among the nodes by id, so a group of points must hold ids
        // that exist in the model.
        const std::int32_t corner = model.vertexSets.at("corner")[0];
        const auto node = std::find_if(model.nodes.begin(), model.nodes.end(),
                                       [&](const FemNode& n) { return n.id == corner; });
        ASSERT_NE(node, model.nodes.end());
        EXPECT_EQ(std::vector<double>({node->x, node->y, node->z}), std::vector<double>({0.0, 0.0, 1.0}));
        EXPECT_EQ(model.lineSets.count("edge"), 1u);
        EXPECT_EQ(model.surfaceSets.count("skin"), 1u);
        EXPECT_EQ(model.surfaceSets.count("physical_7"), 1u);
        EXPECT_EQ(model.volumeSets.count("solid"), 1u);
        // The box is one volume and the whole of it is in the group, so the set must be as large
        // as the list of volume elements.
        EXPECT_EQ(model.volumeSets.at("solid").size(), model.volumeElements.size());
    }
}

// Gmsh writes an element once per physical group in a 2.2 file, each copy
// with a tag of its own, and once in a 4.1 file: both read as the same mesh.
TEST(GmshReader, ElementsOfOverlappingGroupsAreReadOnceFromBothFormats) {
    REQUIRE_GMSH();
    // Two unit squares made to share their common edge. "all" covers both and "left" the first, so
    // each triangle of the first square lies in two groups; that is what makes gmsh repeat it in a
    // 2.2 file.
    const char* script = R"(SetFactory("OpenCASCADE");
Rectangle(1) = {0, 0, 0, 1, 1};
Rectangle(2) = {1, 0, 0, 1, 1};
BooleanFragments{ Surface{1}; Delete; }{ Surface{2}; Delete; }
Physical Surface("all") = {1, 2};
Physical Surface("left") = {1};
Mesh.MeshSizeMax = 0.25;
)";
    TempDir dir;
    const std::string msh41 = dir.File("a41.msh"), msh22 = dir.File("a22.msh");
    ASSERT_TRUE(import_test::RunGmsh(dir, script, 2, "-format msh41", msh41));
    ASSERT_TRUE(import_test::RunGmsh(dir, script, 2, "-format msh22", msh22));
    FemData a, b;
    ImportMessages ma, mb;
    ReadGmshMesh(ma, msh41, a, {});
    ReadGmshMesh(mb, msh22, b, {});
    ASSERT_TRUE(ma.errors.empty());
    ASSERT_TRUE(mb.errors.empty());
    // An ASSERT, because the loop below uses the index of one list in the other.
    ASSERT_EQ(b.surfaceElements.size(), a.surfaceElements.size());
    // Corner nodes are compared and ids are not: the extra copies in the 2.2 file take tags of
    // their own, so the same triangle can have different ids in the two files.
    for (std::size_t i = 0; i < a.surfaceElements.size(); ++i)
        EXPECT_EQ(Corners(a.surfaceElements[i], 3), Corners(b.surfaceElements[i], 3)) << i;
    const std::size_t left = a.surfaceSets.at("left").size();
    // With an empty "left" nothing would be repeated and the checks after this one would prove
    // nothing.
    ASSERT_GT(left, 0u);
    EXPECT_EQ(a.surfaceSets.at("all").size(), a.surfaceElements.size());
    EXPECT_EQ(b.surfaceSets.at("all").size(), b.surfaceElements.size());
    EXPECT_EQ(b.surfaceSets.at("left").size(), left);
    // Each triangle of "left" is written twice. If "all" had 40 triangles and "left" 20, the 2.2
    // file would list 60, the model would keep 40 and the warning would say 20.
    EXPECT_EQ(mb.warnings, std::vector<std::string>{std::to_string(left) +
                                                    " element(s) repeat an earlier element of the same type and nodes "
                                                    "(a 2.x file lists an element once per physical group): each is "
                                                    "read once, in the sets of all its groups"});
}

TEST(GmshReader, GmshFilesOfOtherFormsAreRefusedWithTheirReason) {
    REQUIRE_GMSH();
    // Both rows are files that gmsh can write but the reader does not take. The message repeats
    // the version as the file spells it: gmsh's own file gives "format 4", the hand-written one
    // further down "format 4.0".
    struct Case {
        const char* options;
        const char* error;
    } cases[] = {
        {"-bin -format msh41",
         "Binary Gmsh files are not read: save the mesh as ASCII (in Gmsh: File > Export, Gmsh MSH, without \"Save "
         "in binary format\")"},
        {"-format msh40",
         "Gmsh format 4 is not read: save the mesh in version 4.1 or 2.2 (in Gmsh: File > Export, Gmsh MSH)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        const std::string msh = dir.File("mesh.msh");
        ASSERT_TRUE(import_test::RunGmsh(dir, kBlockScript, 3, c.options, msh));
        FemData model;
        ImportMessages messages;
        ReadGmshMesh(messages, msh, model, {});
        EXPECT_EQ(messages.errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(model.nodes.empty());
    }
}

// ---- Hand-written files --------------------------------------------------------

const std::string kHead41 = "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
const std::string kHead22 = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n";
// Four nodes of a 2.2 file: the corners of a unit square.
const std::string kSquareNodes22 = "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n$EndNodes\n";

struct TextCase {
    const char* label;
    std::string text;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The name "mesh.msh" serves for messages, as in "Not a Gmsh mesh file"; the content comes from
// `text` and no file is opened.
ImportMessages ReadText(const std::string& text, FemData& model) {
    ImportMessages messages;
    ReadGmshMeshText(messages, text, "mesh.msh", model, {});
    return messages;
}

TEST(GmshReader, MalformedFilesGiveTheirMessages) {
    std::string twelveMissing = kHead22 + kSquareNodes22 + "$Elements\n12\n";
    // Line elements without tags from node 1 to nodes 11 to 22, none of which the square has.
    // Twelve faults are two more than the ten the reader names one by one, so the closing "... and
    // 2 more" line appears.
    for (int i = 1; i <= 12; ++i) twelveMissing += std::to_string(i) + " 1 0 1 " + std::to_string(10 + i) + "\n";
    twelveMissing += "$EndElements\n";

    const TextCase cases[] = {
        {"empty file", "", {"Not a Gmsh mesh file (it does not start with $MeshFormat): mesh.msh"}, {}},
        {"byte-order mark", "\xEF\xBB\xBF" + kHead41,
         {"Not a Gmsh mesh file (it does not start with $MeshFormat): mesh.msh"}, {}},
        {"format line missing", "$MeshFormat\n\n", {"Line 2: $MeshFormat ends early"}, {}},
        {"format line short", "$MeshFormat\n4.1 0\n", {"Line 2: $MeshFormat line not understood"}, {}},
        {"version 4.0", "$MeshFormat\n4.0 0 8\n",
         {"Gmsh format 4.0 is not read: save the mesh in version 4.1 or 2.2 (in Gmsh: File > Export, Gmsh MSH)"}, {}},
        {"version 4.10", "$MeshFormat\n4.10 0 8\n",
         {"Gmsh format 4.10 is not read: save the mesh in version 4.1 or 2.2 (in Gmsh: File > Export, Gmsh MSH)"}, {}},
        {"text between sections", kHead41 + "\nnodes follow\n",
         {"Line 5: section start ($...) expected, found 'nodes follow'"}, {}},
        {"unknown section not closed", kHead41 + "$NodeData\n1\n", {"Line 5: $EndNodeData not found"}, {}},
        {"section closed by another name", kHead22 + "$Nodes\n0\n$EndElements\n", {"Line 6: $EndNodes expected"}, {}},
        {"2.2 node count -1", kHead22 + "$Nodes\n-1\n$EndNodes\n", {"Line 5: number of nodes expected"}, {}},
        {"2.2 node line short", kHead22 + "$Nodes\n1\n1 0 0\n$EndNodes\n", {"Line 6: node line not understood"}, {}},
        {"2.2 node coordinate nan", kHead22 + "$Nodes\n1\n1 nan 0 0\n$EndNodes\n",
         {"Line 6: node line not understood"}, {}},
        {"2.2 node coordinate too large", kHead22 + "$Nodes\n1\n1 1e999 0 0\n$EndNodes\n",
         {"Line 6: node line not understood"}, {}},
        {"2.2 nodes end early", kHead22 + "$Nodes\n2\n1 0 0 0\n", {"Line 6: $Nodes ends early"}, {}},
        {"4.1 negative node count", kHead41 + "$Nodes\n1 -3 1 3\n$EndNodes\n",
         {"Line 5: $Nodes header not understood"}, {}},
        {"4.1 node count above its blocks", kHead41 + "$Nodes\n1 5 1 2\n2 1 0 2\n1\n2\n0 0 0\n1 0 0\n$EndNodes\n", {},
         {"$Nodes header gives 5 nodes, its blocks hold 2: the blocks were read"}},
        {"4.1 element count below its blocks", kHead41 + "$Nodes\n1 2 1 2\n1 1 0 2\n1\n2\n0 0 0\n1 0 0\n$EndNodes\n" +
             "$Elements\n1 1 1 2\n1 1 1 2\n7 1 2\n8 2 1\n$EndElements\n", {},
         {"$Elements header gives 1 elements, its blocks hold 2: the blocks were read"}},
        {"4.1 node tag with more", kHead41 + "$Nodes\n1 1 1 1\n2 1 0 1\n1 2\n0 0 0\n$EndNodes\n",
         {"Line 7: node tag expected"}, {}},
        {"4.1 node block header short", kHead41 + "$Nodes\n1 1 1 1\n2 1 0\n$EndNodes\n",
         {"Line 6: node block header not understood"}, {}},
        {"4.1 coordinates not numbers", kHead41 + "$Nodes\n1 1 1 1\n2 1 0 1\n1\n0 x 0\n$EndNodes\n",
         {"Line 8: node coordinates expected"}, {}},
        {"2.2 element with a node short", kHead22 + kSquareNodes22 + "$Elements\n1\n7 3 0 1 2 3\n$EndElements\n",
         {"Line 13: element 7 (4-node quadrilateral) needs 4 nodes, the line has 3"}, {}},
        {"2.2 element tag count too large", kHead22 + kSquareNodes22 + "$Elements\n1\n7 3 5 1 2 3\n$EndElements\n",
         {"Line 13: element line not understood"}, {}},
        {"2.2 element tag not integer", kHead22 + kSquareNodes22 + "$Elements\n1\n7.5 1 0 1 2\n$EndElements\n",
         {"Line 13: element tag expected"}, {}},
        {"2.2 element node not integer", kHead22 + kSquareNodes22 + "$Elements\n1\n7 1 0 1 2x\n$EndElements\n",
         {"Line 13: node tag expected"}, {}},
        {"physical name without quotes", kHead22 + "$PhysicalNames\n1\n2 5 skin\n$EndPhysicalNames\n",
         {"Line 6: physical name line not understood"}, {}},
        {"physical name count not alone", kHead22 + "$PhysicalNames\n1 2\n$EndPhysicalNames\n",
         {"Line 5: number of physical names expected"}, {}},
        {"entity counts short", kHead41 + "$Entities\n1 0 0\n$EndEntities\n", {"Line 5: numbers of entities expected"},
         {}},
        {"entity physical tags missing", kHead41 + "$Entities\n1 0 0 0\n1 0 0 0 2 5\n$EndEntities\n",
         {"Line 6: entity line not understood"}, {}},
        {"node tag 0", kHead22 + "$Nodes\n2\n1 0 0 0\n0 1 0 0\n$EndNodes\n",
         {"Node 0 is not positive or given more than once"}, {}},
        {"node tag twice", kHead22 + "$Nodes\n2\n1 0 0 0\n1 1 0 0\n$EndNodes\n",
         {"Node 1 is not positive or given more than once"}, {}},
        {"element tag twice", kHead22 + kSquareNodes22 + "$Elements\n2\n1 1 0 1 2\n1 1 0 2 3\n$EndElements\n",
         {"Element 1 is not positive or given more than once"}, {}},
        {"twelve elements with missing nodes",
         twelveMissing,
         {"Element 1 refers to node 11, which is not in the file", "Element 2 refers to node 12, which is not in the file",
          "Element 3 refers to node 13, which is not in the file", "Element 4 refers to node 14, which is not in the file",
          "Element 5 refers to node 15, which is not in the file", "Element 6 refers to node 16, which is not in the file",
          "Element 7 refers to node 17, which is not in the file", "Element 8 refers to node 18, which is not in the file",
          "Element 9 refers to node 19, which is not in the file",
          "Element 10 refers to node 20, which is not in the file",
          "... and 2 more element(s) refer to nodes that are not in the file"},
         {}},
        {"pyramid and unknown type",
         kHead22 + "$Nodes\n5\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 0 0 1\n$EndNodes\n"
                   "$Elements\n3\n1 7 0 1 2 3 4 5\n2 99 0 1 2\n3 4 0 1 2 3 5\n$EndElements\n",
         {},
         {"1 element(s) of type 5-node pyramid skipped: Tarvolen has no such element",
          "1 element(s) of Gmsh element type 99 skipped: the type is not read"}},
        {"same name, two groups",
         kHead22 + "$PhysicalNames\n3\n2 3 \"skin\"\n2 4 \"skin\"\n2 5 \"other\"\n$EndPhysicalNames\n",
         {},
         {"Physical groups 3 and 4 of dimension 2 have the same name 'skin': they make one surface set"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        FemData model;
        const ImportMessages messages = ReadText(c.text, model);
        // Both lists are compared whole, so a case expecting an error also fails on an unexpected
        // warning, and the other way round.
        EXPECT_EQ(messages.errors, c.errors);
        EXPECT_EQ(messages.warnings, c.warnings);
    }
}

// Errors found while the sections are read leave the model as it was.
TEST(GmshReader, ASectionErrorLeavesTheModelUntouched) {
    FemData model;
    // A node put in beforehand, with an id the text does not use, shows whether the call cleared
    // or extended the model.
    model.nodes.push_back({99, 1.0, 2.0, 3.0});
    const ImportMessages messages =
        ReadText(kHead22 + kSquareNodes22 + "$Elements\n1\n1 3 0 1 2 3\n$EndElements\n", model);
    ASSERT_EQ(messages.errors.size(), 1u);
    // The four nodes of the square were read without fault before the element line failed, and
    // still none of them reached the model: it is filled after all sections have been read.
    ASSERT_EQ(model.nodes.size(), 1u);
    EXPECT_EQ(model.nodes[0].id, 99);
}

TEST(GmshReader, LinesAndSectionsAsTheFormatAllows) {
    // Blank lines anywhere, carriage returns and blanks at line ends, repeated
    // sections accumulating, unknown sections skipped, 2.0 read as 2.2.
    const std::string text =
        "$MeshFormat  \r\n\r\n2.0 0 8\r\n$EndMeshFormat\r\n"
        "$Comments\nanything $End at all\n$EndComments\n"
        "$Nodes\n2\n1 0 0 0\n\n2 +1.5e0 0 0\n$EndNodes\n"
        "$Nodes\n1\n3 .5 -2E-1 0.\n$EndNodes\n"
        "$Elements\n1\n10 1 2 0 4 1 2\n$EndElements\n"
        "$Elements\n1\n11 1 1 6 2 3\n$EndElements\n";
    FemData model;
    // The line "anything $End at all" lies inside the skipped section: a section is closed by its
    // own end line, not by "$End" somewhere in its text.
    const ImportMessages messages = ReadText(text, model);
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_TRUE(messages.warnings.empty());
    ASSERT_EQ(model.nodes.size(), 3u);
    // Node 2 is written "+1.5e0" and follows a blank line; node 3 uses ".5", "-2E-1" and "0.", all
    // valid forms of a number.
    EXPECT_EQ(model.nodes[1].x, 1.5);
    EXPECT_EQ(model.nodes[2].x, 0.5);
    EXPECT_EQ(model.nodes[2].y, -0.2);
    // One element from each of the two `$Elements` sections, just as the three nodes come from two
    // `$Nodes` sections.
    ASSERT_EQ(model.lineElements.size(), 2u);
    // Element 10's first tag is 0: no group. Element 11 is in group 6.
    EXPECT_EQ(model.lineSets.size(), 1u);
    // Element 10 has the tags 0 and 4. The 4 makes no "physical_4", since only the first tag is
    // taken as the group.
    EXPECT_EQ(model.lineSets.at("physical_6"), FemIdSet{11});
}

TEST(GmshReader, PhysicalGroupsOf41FilesComeFromTheirEntities) {
    // One point and one curve. The point has the single physical tag -4, whose sign is dropped to
    // give group 4. The curve's six bounds are followed by two physical tags, 4 and 8, and by no
    // bounding points.
    const std::string entities = "$Entities\n1 1 0 0\n1 0 0 0 1 -4\n1 0 0 0 1 0 0 2 4 8 0\n$EndEntities\n";
    // A 4.1 block lists all its tags first and then all its coordinates: tags 1, 2, 3, then three
    // lines of positions.
    const std::string nodes = "$Nodes\n1 3 1 3\n1 1 0 3\n1\n2\n3\n0 0 0\n1 0 0\n2 0 0\n$EndNodes\n";
    // A point on point entity 1 (group 4), two lines on curve 1 (groups 4 and
    // 8), a point placed in the curve entity (another dimension), and a block
    // of entity 9, which $Entities does not hold.
    const std::string elements =
        "$Elements\n4 5 1 5\n0 1 15 1\n1 1\n1 1 1 2\n2 1 2\n3 2 3\n1 1 15 1\n4 3\n1 9 1 1\n5 1 3\n$EndElements\n";
    // Tag 4 is named for dimension 0 alone. The curve's group 4 is another group and has no name,
    // so it is expected as "physical_4" and not as "tip".
    const std::string names = "$PhysicalNames\n2\n0 4 \"tip\"\n1 8 \"spar\"\n$EndPhysicalNames\n";
    FemData model;
    const ImportMessages messages = ReadText(kHead41 + names + entities + nodes + elements, model);
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(messages.warnings,
              (std::vector<std::string>{
                  "Elements of entity 9 (dimension 1) whose entity is not in $Entities: they are read without sets",
                  "1 element(s) lie in an entity of another dimension than their own: they are read without sets"}));
    EXPECT_EQ(model.vertexSets.at("tip"), FemIdSet{1});
    // Elements 2 and 3 are in both sets because their curve is in both groups. Element 4, the
    // point in the curve's entity, and element 5, of entity 9, are in none.
    EXPECT_EQ(model.lineSets.at("physical_4"), (FemIdSet{2, 3}));
    EXPECT_EQ(model.lineSets.at("spar"), (FemIdSet{2, 3}));
    // Elements 2, 3 and 5: losing its sets does not remove an element from the model.
    EXPECT_EQ(model.lineElements.size(), 3u);

    // Without $Entities the elements are read without sets and without a warning.
    FemData plain;
    // A 4.1 element reaches its groups through its entity, so with the section left out there is
    // nothing to look up, and its absence alone is no reason to warn.
    const ImportMessages quiet = ReadText(kHead41 + nodes + elements, plain);
    EXPECT_TRUE(quiet.errors.empty());
    EXPECT_TRUE(quiet.warnings.empty());
    EXPECT_TRUE(plain.lineSets.empty() && plain.vertexSets.empty());
    EXPECT_EQ(plain.lineElements.size(), 3u);
}

TEST(GmshReader, ASharedMidNodeStaysAndANamedEmptyGroupGivesAnEmptySet) {
    // Node 3 is the mid node of line 1 and a corner of line 2; node 4 is only
    // a mid node.
    const std::string text = kHead22 + "$PhysicalNames\n1\n2 9 \"empty\"\n$EndPhysicalNames\n" +
                             "$Nodes\n5\n1 0 0 0\n2 2 0 0\n3 1 0 0\n4 3 0 0\n5 4 0 0\n$EndNodes\n"
                             "$Elements\n2\n1 8 0 1 2 3\n2 8 0 3 5 4\n$EndElements\n";
    FemData model;
    const ImportMessages messages = ReadText(text, model);
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(messages.warnings,
              (std::vector<std::string>{
                  "1 mid node(s) of second order elements left out",
                  "2 element(s) of type 3-node line read as first order elements: only their corner nodes are kept"}));
    std::vector<std::int32_t> ids;
    for (const FemNode& node : model.nodes) ids.push_back(node.id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 5}));
    // No element is in group 9, yet its name is in the file; `at` would throw if the set had not
    // been made.
    EXPECT_EQ(model.surfaceSets.at("empty"), FemIdSet{});
}

TEST(GmshReader, AStopAskedByTheProgressFunctionEndsTheReadingSilently) {
    std::string text = kHead22 + "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n$Elements\n1\n1 2 0 1 2 3\n$EndElements\n";
    for (int stopAt : {1, 2, 3}) {
        SCOPED_TRACE(stopAt);
        int calls = 0;
        FemData model;
        ImportMessages messages;
        // The function returns false on call number `stopAt`: for 2, the first call gives 1 < 2
        // and goes on, the second 2 < 2 and stops.
        ReadGmshMeshText(messages, text, "mesh.msh", model, [&](int, const std::string&) { return ++calls < stopAt; });
        // Equality proves two things: the reader makes at least `stopAt` calls, and it does not
        // call again once it has been refused.
        EXPECT_EQ(calls, stopAt);
        EXPECT_TRUE(messages.errors.empty());
        // Even a stop at the third call finds the model empty, so a caller needs no clean-up after
        // a stop.
        EXPECT_TRUE(model.nodes.empty());
    }
    // Unstopped, the last call says the mesh is being built, at 100 percent.
    std::vector<std::pair<int, std::string>> calls;
    FemData model;
    ImportMessages messages;
    ReadGmshMeshText(messages, text, "mesh.msh", model, [&](int percent, const std::string& message) {
        calls.emplace_back(percent, message);
        return true;
    });
    // `back` on an empty vector is undefined, so the test has to end here if there were no calls.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::pair<int, std::string>{100, "Building the mesh..."}));
    EXPECT_EQ(model.surfaceElements.size(), 1u);
}

TEST(GmshReader, CountsAFileCannotHoldReserveNothingLarge) {
    // Two billion still fits a signed 32-bit integer, whose largest value is 2147483647, so it
    // passes as a number and the reader has to cope with it as a count.
    const std::string huge = "2000000000";
    // The first texts announce two billion items and end after a line or two. The last one is
    // complete and small, but a table indexed by tag would need two billion entries for its two
    // nodes.
    const std::string files[] = {
        kHead22 + "$Nodes\n" + huge + "\n1 0 0 0\n",
        kHead22 + "$Elements\n" + huge + "\n1 1 0 1 2\n",
        kHead41 + "$Nodes\n1 " + huge + " 1 " + huge + "\n1 1 0 " + huge + "\n1\n",
        kHead41 + "$Elements\n1 " + huge + " 1 " + huge + "\n1 1 5 " + huge + "\n",
        kHead41 + "$Entities\n" + huge + " 0 0 0\n",
        kHead22 + "$PhysicalNames\n" + huge + "\n",
        // Tags far apart: the tag tables must not span the range.
        kHead22 + "$Nodes\n2\n1 0 0 0\n2000000000 1 0 0\n$EndNodes\n$Elements\n2\n1 1 0 1 2000000000\n"
                  "2100000000 1 0 1 2000000000\n$EndElements\n",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        FemData model;
        ImportMessages messages;
        // Opened once text, model and messages exist and closed straight after the call, so only
        // the reader's own allocations are counted.
        allocation_probe::Open();
        ReadGmshMeshText(messages, text, "mesh.msh", model, {});
        const allocation_probe::Totals totals = allocation_probe::Close();
        // The limit is 1 MiB and is the sole check here: whether a text is refused or read does
        // not matter. Two billion entries would break it even at one byte each.
        EXPECT_LT(totals.bytes, 1u << 20);
    }
}

}  // namespace
