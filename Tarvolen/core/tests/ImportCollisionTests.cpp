// An import never attaches its elements to the project's own nodes: whatever
// the options, IDs that meet the project's are renumbered or the import is
// refused with the collision named, on the Nastran, Abaqus and Gmsh roads.
#include <gtest/gtest.h>

#include "ImportProjectFixture.h"

#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "importers/ImportCommands.h"
#include "importers/ModelImport.h"
#include "importers/abaqus/AbaqusReader.h"
#include "importers/nastran/NastranReader.h"

namespace {

using Project = import_test::ImportProject;

// The project's own mesh: nodes 1 to 4 on a line (a root edge), one beam 1.
void AddRootEdge(Project& p) {
    FemData edge;
    for (int i = 1; i <= 4; ++i) edge.nodes.push_back({i, 0.0, 0.25 * (i - 1), 0.0});
    edge.lineElements.push_back({1, 1, 2});
    ASSERT_TRUE(MergeGmshImport(p.target, edge, "edge"));
}

const char* const kPlate =
    "BEGIN BULK\nGRID,1,,0.,0.,5.\nGRID,2,,1.,0.,5.\nGRID,3,,1.,1.,5.\nGRID,4,,0.,1.,5.\n"
    "CQUAD4,1,1,1,2,3,4\nMAT1,1,70000.,,0.3\nPSHELL,1,1,1.\nENDDATA\n";
const char* const kPlateInp =
    "*NODE\n1, 0, 0, 5\n2, 1, 0, 5\n3, 1, 1, 5\n4, 0, 1, 5\n*ELEMENT, TYPE=S4R, ELSET=PLATE\n1, 1, 2, 3, 4\n";

FemData Read(bool nastran) {
    FemData model;
    ImportMessages messages;
    if (nastran)
        ParseNastranBulkDataText(messages, kPlate, model, FemReadSwitches{}, {});
    else
        ParseAbaqusText(messages, kPlateInp, "", model, FemReadSwitches{}, {});
    EXPECT_TRUE(messages.errors.empty());
    return model;
}

// The z of every corner of the project's quadrilaterals: an imported quad on
// its own nodes lies at z = 5, one on the root edge at z = 0.
std::vector<double> QuadCornerHeights(const Project& p) {
    const MeshData& mesh = p.Mesh();
    std::vector<double> z;
    const double* xyz = mesh.library->GetVertexElementsDefinition();
    for (int e = 0; e < mesh.library->GetNumberOfSurfaceElements(); ++e) {
        const int* nodes = mesh.library->GetSurfaceElementDefinition(e);
        for (int k = 0; k < (mesh.library->GetSurfaceElementType(e) == 1 ? 4 : 3); ++k) z.push_back(xyz[3 * nodes[k] + 2]);
    }
    return z;
}

TEST(ImportCollisions, ModelImportsRenumberOrRefuseNamingTheCollision) {
    const struct {
        bool renumberNodes, renumberElements, importNodes;
        const char* refusal;  // empty: imported
    } cases[] = {
        {false, false, true,
         "ERROR: node ID 1 of the file is taken by a node of the project (4 node ID(s) collide): the imported "
         "elements would attach to the project's nodes; renumber the nodes from a start above the project's IDs. "
         "Nothing was imported"},
        {true, false, true,
         "ERROR: element ID 1 of the file is taken by an element of the project (1 element ID(s) collide); renumber "
         "the elements from a start above the project's IDs. Nothing was imported"},
        {false, true, false,
         "ERROR: element 2 names node 1, and the nodes are not imported: it would attach to the project's node 1. "
         "Nothing was imported"},
        {true, true, true, ""},
    };
    for (const bool nastran : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nastran ? "Nastran: " : "Abaqus: ") + c.refusal);
            Project p;
            AddRootEdge(p);
            const std::size_t operations = p.operations.operations.size();
            FemData model = Read(nastran);
            ModelImportChoices choices;
            choices.importNodes = c.importNodes;
            choices.renumberNodes = c.renumberNodes;
            choices.nodeStartId = 5;
            choices.renumberElements = c.renumberElements;
            choices.elementStartId = 2;
            p.lines.clear();
            const bool imported = ImportModelItems(p.target, model, choices, "plate");
            if (*c.refusal) {
                EXPECT_FALSE(imported);
                EXPECT_EQ(p.lines, std::vector<std::string>{c.refusal});
                EXPECT_EQ(p.operations.operations.size(), operations);
                EXPECT_TRUE(p.items.empty());
            } else {
                EXPECT_TRUE(imported);
                EXPECT_EQ(QuadCornerHeights(p), (std::vector<double>{5, 5, 5, 5}));
            }
        }
}

// The Gmsh import renumbers by itself; what it cannot renumber away (an
// element naming a node the file lacks but the project has) is refused.
TEST(ImportCollisions, GmshImportNeverAttachesToTheProjectsNodes) {
    Project p;
    AddRootEdge(p);
    FemData plate;
    for (int i = 1; i <= 4; ++i) plate.nodes.push_back({i, double(i % 2), double(i / 3), 5.0});
    FemSurfaceElement quad;
    quad.id = 1;
    quad.type = 4;
    for (int k = 0; k < 4; ++k) quad.nodes[k] = k + 1;
    plate.surfaceElements.push_back(quad);
    ASSERT_TRUE(MergeGmshImport(p.target, plate, "plate"));
    EXPECT_EQ(QuadCornerHeights(p), (std::vector<double>{5, 5, 5, 5}));

    FemData stray;
    stray.nodes = {{20, 0, 0, 5}, {21, 1, 0, 5}, {22, 1, 1, 5}};
    quad.id = 30;
    quad.nodes[0] = 20, quad.nodes[1] = 21, quad.nodes[2] = 22, quad.nodes[3] = 3;
    stray.surfaceElements = {quad};
    const std::size_t operations = p.operations.operations.size();
    p.lines.clear();
    EXPECT_FALSE(MergeGmshImport(p.target, stray, "stray"));
    EXPECT_EQ(p.lines, std::vector<std::string>{
                           "ERROR: element 30 names node 3, which the file does not define: it would attach to the "
                           "project's node 3. Nothing was imported"});
    EXPECT_EQ(p.operations.operations.size(), operations);
}

}  // namespace
