// What the Gmsh and .geo import commands decide after the read: the lines they
// log, when they abort, and the items the .geo import creates.
#include <gtest/gtest.h>

#include "ImportProjectFixture.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "importers/ImportCommands.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"

namespace {

// Runs the decisions of the import commands on text and hand-made messages, and checks the log
// lines, mesh operations, model items and boundaries that result. Geo writes a small component
// file, ImportGeo takes it through read, report and merge, and Project looks up the results by
// name. A Project keeps its state between imports, so a second import in the same test meets the
// names and IDs of the first.
struct Project : import_test::ImportProject {
    // The surface element IDs of the faces of the face set named name.
    std::vector<std::int32_t> FaceSetElements(const std::string& name) const {
        const MeshData& mesh = Mesh();
        // A missing name gives a negative ID. The expectation only records the failure, so the
        // return below is needed to keep at() from throwing.
        const std::int32_t id = FindSetIdByName(mesh.faceSets, name);
        EXPECT_GE(id, 0) << name;
        if (id < 0) return {};
        const int set = mesh.faceSets.sets.at(id).setIndex;
        std::vector<std::int32_t> ids;
        for (int i = 0; i < mesh.library->GetNumberOfFacesInSet(set); ++i) {
            // The element index is looked up in surfaceIds below, which is right only for a face
            // of source 0, so the source is checked before the ID is trusted.
            EXPECT_EQ(mesh.library->GetFaceSetFaceSource(set, i), 0);
            EXPECT_EQ(mesh.library->GetFaceSetFaceNumber(set, i), 1);
            ids.push_back(mesh.surfaceIds[static_cast<std::size_t>(mesh.library->GetFaceSetFaceElement(set, i))]);
        }
        return ids;
    }
    // The face set of the boundary named name.
    std::string BoundaryFaceSet(const std::string& name) const {
        // The bracketed results stand for no boundary and for a boundary whose face set cannot be
        // found, so a failed comparison shows which of the two happened.
        for (const auto& [id, boundary] : data.boundaries.items)
            if (boundary.name == name) {
                const NamedSet* set = FindById(Mesh().faceSets, boundary.faceSetId);
                return set ? set->name : "(missing)";
            }
        return "(no boundary)";
    }
};

// Builds a title line, the component count, then for each component a header and cuts x points
// coordinate lines. With the defaults a component has 3 x 4 = 12 nodes and (3 - 1) x (4 - 1) = 6
// panels, the numbers the tests below rely on.
std::string Geo(const std::vector<std::pair<std::string, int>>& components, int cuts = 3, int points = 4) {
    std::string text = "geometry\n";
    char line[64];
    std::snprintf(line, sizeof line, "%5zu\n", components.size());
    text += line;
    for (const auto& [name, code] : components) {
        std::snprintf(line, sizeof line, "%5d%5d%5d", cuts, points, code);
        // The name is appended as a string, outside the 64-character buffer, so its length is not
        // limited by it. It follows the code without a gap, as in 210WING.
        text += line + name + "\n";
        for (int c = 0; c < cuts; ++c)
            for (int k = 0; k < points; ++k) {
                std::snprintf(line, sizeof line, "%10.3f%10.3f%10.3f\n", double(k), double(c), 0.0);
                text += line;
            }
    }
    return text;
}

// Reads the text and imports it as the .geo command does after the read.
void ImportGeo(Project& project, const std::string& text, int aeroBoundaries, const std::string& base = "wing") {
    FemData model;
    GeoReadResult result;
    ReadGeoText(result, text, model, {}, {});
    const ImportReadReport report = ReportGeoRead(result, model, false, false);
    for (const std::string& line : report.lines) project.lines.push_back(line);
    if (!report.merge) return;
    // The name is chosen against what the project holds now, so importing the same base again
    // gives wing_2 instead of a clash.
    ImportGeoModel(project.target, model, result, aeroBoundaries,
                   MakeUniqueImportName(base, project.operations, project.items));
}

// The type face set of a wing named WING would be wing.Wing, a name that
// differs from the component's only in letter case (which defeats re-linking
// by name): it is made unique.
TEST(GeoImport, AWingImportsWithItsFaceSetAndTypeBoundary) {
    Project project;
    ImportGeo(project, Geo({{"WING", 210}}), 2);
    EXPECT_EQ(project.OperationNames(),
              (std::vector<std::string>{"wing.nodes", "wing.surface_elements", "wing.WING", "wing.Wing_2"}));
    EXPECT_EQ(project.ItemNames(), std::vector<std::string>{"wing.Wing_2"});
    EXPECT_EQ(project.Mesh().vertexIds, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(project.Mesh().surfaceIds, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(project.FaceSetElements("wing.WING"), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(project.BoundaryFaceSet("wing.Wing_2"), "wing.Wing_2");
    EXPECT_EQ(project.FaceSetElements("wing.Wing_2"), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(project.lines.back(), "Geo import complete: 12 nodes, 6 surface elements, 1 component set(s).");

    // Again: a new name and IDs after the first import's.
    ImportGeo(project, Geo({{"WING", 210}}), 2);
    // The first import made four operations, indices 0 to 3, so index 4 is the first of the second
    // import. Its nodes run from 13 to 24 and its elements from 7 to 12.
    EXPECT_EQ(project.OperationNames()[4], "wing_2.nodes");
    EXPECT_EQ(project.Mesh().vertexIds.back(), 24);
    EXPECT_EQ(project.Mesh().vertexIds[12], 13);
    EXPECT_EQ(project.FaceSetElements("wing_2.WING"), (std::vector<std::int32_t>{7, 8, 9, 10, 11, 12}));
}

TEST(GeoImport, BoundaryChoices) {
    const std::string file = Geo({{"LEFT", 210}, {"RIGHT", 210}, {"BODY", 110}});
    // Choice 0 makes no boundary, 1 one for the whole model, 2 one per component type and 3 one
    // per component. Choice 3 adds no face sets because its boundaries use those of the
    // components.
    struct Case {
        int choice;
        std::vector<std::string> faceSets;  // after the three component face sets
        std::vector<std::string> boundaries;
    } cases[] = {
        {0, {}, {}},
        {1, {"wing.Entire model"}, {"wing.Entire model"}},
        {2, {"wing.Fuselage", "wing.Wing"}, {"wing.Fuselage", "wing.Wing"}},
        {3, {}, {"wing.BODY", "wing.LEFT", "wing.RIGHT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Project project;
        ImportGeo(project, file, c.choice);
        // The component face sets come in name order, not in the file's order LEFT, RIGHT, BODY.
        std::vector<std::string> expected = {"wing.nodes", "wing.surface_elements", "wing.BODY", "wing.LEFT",
                                             "wing.RIGHT"};
        expected.insert(expected.end(), c.faceSets.begin(), c.faceSets.end());
        EXPECT_EQ(project.OperationNames(), expected);
        EXPECT_EQ(project.ItemNames(), c.boundaries);
        for (const std::string& boundary : c.boundaries) EXPECT_EQ(project.BoundaryFaceSet(boundary), boundary);
        if (c.choice == 2) {
            // Both wings' faces, the first wing's first, in the wing face set.
            std::vector<std::int32_t> wings = project.FaceSetElements("wing.LEFT");
            const std::vector<std::int32_t> right = project.FaceSetElements("wing.RIGHT");
            wings.insert(wings.end(), right.begin(), right.end());
            EXPECT_EQ(project.FaceSetElements("wing.Wing"), wings);
        }
        if (c.choice == 1) {
            EXPECT_EQ(project.FaceSetElements("wing.Entire model").size(), 18u);
        }
    }
}

TEST(GeoImport, AComponentNamedLikeATypeDoesNotTakeTheTypesBoundary) {
    Project project;
    // The component takes wing.Wing, so the face set of the type, wanted under the same name,
    // becomes wing.Wing_2. The boundary must point to that one, with the 12 faces of both
    // components; linked to wing.Wing it would cover only 6.
    ImportGeo(project, Geo({{"Wing", 210}, {"TAIL", 210}}), 2);
    EXPECT_EQ(project.OperationNames(), (std::vector<std::string>{"wing.nodes", "wing.surface_elements", "wing.TAIL",
                                                                  "wing.Wing", "wing.Wing_2"}));
    EXPECT_NE(std::find(project.lines.begin(), project.lines.end(),
                        "Face set 'wing.Wing' is named 'wing.Wing_2': the name is taken by another item of this import "
                        "(letter case ignored)"),
              project.lines.end());
    EXPECT_EQ(project.ItemNames(), std::vector<std::string>{"wing.Wing_2"});
    EXPECT_EQ(project.BoundaryFaceSet("wing.Wing_2"), "wing.Wing_2");
    EXPECT_EQ(project.FaceSetElements("wing.Wing_2").size(), 12u);
    // A component called "nodes" does not repeat the node operation's name.
    Project other;
    // Names are compared without regard to case, so NODES meets wing.nodes and gets the suffix.
    ImportGeo(other, Geo({{"NODES", 210}}), 0);
    EXPECT_EQ(other.OperationNames(), (std::vector<std::string>{"wing.nodes", "wing.surface_elements", "wing.NODES_2"}));
}

TEST(GeoImport, ElementIdsGoPastEveryElementKindOfTheProject) {
    Project project;
    FemData lines;
    lines.nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}};
    // The wing's surface elements are numbered from 41 although the project has no surface element
    // yet: the element kinds share one range of IDs. Nodes are numbered separately and go on from
    // 3.
    lines.lineElements = {{40, 1, 2}};
    ASSERT_TRUE(MergeGmshImport(project.target, lines, "beam"));
    ImportGeo(project, Geo({{"WING", 210}}), 0);
    EXPECT_EQ(project.Mesh().surfaceIds.front(), 41);
    EXPECT_EQ(project.Mesh().vertexIds[2], 3);
}

TEST(GeoImport, ReadReports) {
    GeoReadResult result;
    FemData none, some;
    some.nodes.push_back({1, 0, 0, 0});
    // Eleven warnings are one more than a report lists. That gives ten lines, the line counting
    // the rest at index 10 and the error at index 11, 12 in all.
    for (int i = 1; i <= 11; ++i) result.warnings.push_back("w" + std::to_string(i));
    result.errors.push_back("Unexpected end of file while reading coordinates for component 'X'.");

    // Cancelling wins over warnings and errors: none of them is listed.
    const ImportReadReport cancelled = ReportGeoRead(result, some, true, false);
    EXPECT_EQ(cancelled.lines, std::vector<std::string>{"Import cancelled by user"});
    EXPECT_FALSE(cancelled.merge);

    // An error alone does not stop a .geo import: what was read is merged as long as there are
    // nodes. Without nodes it is aborted with a box.
    const ImportReadReport partial = ReportGeoRead(result, some, false, false);
    ASSERT_EQ(partial.lines.size(), 12u);
    EXPECT_EQ(partial.lines[10], "... and 1 more warning(s).");
    EXPECT_EQ(partial.lines[11], "ERROR: Unexpected end of file while reading coordinates for component 'X'.");
    EXPECT_TRUE(partial.merge);
    EXPECT_FALSE(partial.showErrorBox);

    const ImportReadReport nothing = ReportGeoRead(result, none, false, false);
    EXPECT_EQ(nothing.lines.back(), "Import aborted: no geometry could be read from the file.");
    EXPECT_FALSE(nothing.merge);
    EXPECT_TRUE(nothing.showErrorBox);
    EXPECT_FALSE(ReportGeoRead(result, some, false, true).merge);

    EXPECT_EQ(GeoAeroBoundaryChoice(0), 0);
    EXPECT_EQ(GeoAeroBoundaryChoice(3), 3);
    // A choice outside 0 to 3 falls back to 2, one boundary per type.
    EXPECT_EQ(GeoAeroBoundaryChoice(-1), 2);
    EXPECT_EQ(GeoAeroBoundaryChoice(7), 2);
}

// Memory running out while the items are made ends the import with an ERROR
// line; nothing escapes to the command.
TEST(GmshImport, AFailureWhileMergingEndsTheImportWithAnError) {
    Project project;
    bool thrown = false;
    // Only the first call throws. The flag lets the next one through, because the ERROR line about
    // the failure goes to the same function.
    project.target.log = [&](const std::string& line) {
        if (!thrown) {
            thrown = true;
            throw std::bad_alloc();
        }
        project.lines.push_back(line);
    };
    FemData model;
    model.nodes.push_back({1, 0, 0, 0});
    // Two names differing only in case make the merge log a rename before it creates its first
    // operation. That is the call that throws, which is why the operation list is empty at the
    // end.
    model.vertexSets["A"] = {1};
    model.vertexSets["a"] = {1};
    EXPECT_FALSE(MergeGmshImport(project.target, model, "m"));
    EXPECT_EQ(project.lines, std::vector<std::string>{
                                 "ERROR: Import stopped (not enough memory); the items made until then stay in the project"});
    EXPECT_TRUE(project.operations.operations.empty());
}

// The box of a refused import names the reasons, five at most, without their
// "ERROR: "; the log keeps every line and the errors are kept apart.
TEST(ImportRefusal, TheBoxNamesTheReasons) {
    EXPECT_EQ(ImportRefusedText("Gmsh file", {}), "The Gmsh file could not be imported:\nSee the log for details.");
    EXPECT_EQ(ImportRefusedText("Abaqus file", {"ERROR: node ID 3 given twice", "line 4: no element type"}),
              "The Abaqus file could not be imported:\nnode ID 3 given twice\nline 4: no element type");
    std::vector<std::string> many;
    for (int i = 1; i <= 7; ++i) many.push_back("ERROR: e" + std::to_string(i));
    EXPECT_EQ(ImportRefusedText(".geo file", many),
              "The .geo file could not be imported:\ne1\ne2\ne3\ne4\ne5\n... and 2 more (see the log).");

    std::vector<std::string> logged, errors;
    // The wrapper passes both lines on and copies the error, prefix included, to errors.
    const LogLine log = KeepingErrorLines([&](const std::string& line) { logged.push_back(line); }, errors);
    log("Node IDs of the file are taken in the project: numbered on from 5");
    log("ERROR: a reason");
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(errors, std::vector<std::string>{"ERROR: a reason"});
}

TEST(GmshImport, ReadReports) {
    ImportMessages messages;
    FemData none, some;
    some.nodes.push_back({1, 0, 0, 0});
    EXPECT_EQ(ReportGmshRead(messages, some, true).lines, std::vector<std::string>{"Import cancelled by user"});
    EXPECT_TRUE(ReportGmshRead(messages, some, false).merge);
    const ImportReadReport empty = ReportGmshRead(messages, none, false);
    EXPECT_EQ(empty.lines, std::vector<std::string>{"Import aborted: the file has no nodes."});
    EXPECT_FALSE(empty.merge);
    EXPECT_FALSE(empty.showErrorBox);

    messages.warnings = {"a warning"};
    messages.errors = {"Cannot open file: x.msh"};
    // Unlike in the .geo import, a single error stops this one even though nodes were read. A file
    // merely without nodes is aborted too, but without the box.
    const ImportReadReport failed = ReportGmshRead(messages, some, false);
    EXPECT_EQ(failed.lines, (std::vector<std::string>{"WARNING: a warning", "ERROR: Cannot open file: x.msh",
                                                      "Import aborted: the file could not be read without errors."}));
    EXPECT_FALSE(failed.merge);
    EXPECT_TRUE(failed.showErrorBox);
}

}  // namespace
