// What the Abaqus import command does after the read: its report (any reader
// error abandons the import), the renumbering that face sets follow, and the
// items it creates in a project with a mesh library.
#include <gtest/gtest.h>

#include "ImportProjectFixture.h"

#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "importers/ModelImport.h"
#include "importers/abaqus/AbaqusReader.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"

namespace {

using Project = import_test::ImportProject;

// A block of two hexahedra with a shell skin on its bottom, its top as an
// element-based surface, a coupling of the top to a reference node, an
// orthotropic skin and a steel block, and gravity.
const char* const kDeck =
    "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
    "9, 2, 0, 0\n10, 2, 1, 0\n11, 2, 0, 1\n12, 2, 1, 1\n100, 1, 0.5, 2\n"
    "*ELEMENT, TYPE=C3D8, ELSET=BLOCK\n1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 9, 10, 3, 6, 11, 12, 7\n"
    "*ELEMENT, TYPE=S4R, ELSET=SKIN\n3, 1, 4, 3, 2\n"
    "*SURFACE, NAME=TOP\nBLOCK, S2\n"
    "*MATERIAL, NAME=STEEL\n*ELASTIC\n210000, 0.3\n*DENSITY\n7.85e-9\n"
    "*MATERIAL, NAME=CFRP\n*ELASTIC, TYPE=LAMINA\n140000, 10000, 0.3, 5000, 5000, 4000\n*DENSITY\n1.6e-9\n"
    "*SOLID SECTION, ELSET=BLOCK, MATERIAL=STEEL\n"
    "*SHELL SECTION, ELSET=SKIN, MATERIAL=CFRP\n0.5\n"
    "*COUPLING, CONSTRAINT NAME=LOAD, REF NODE=100, SURFACE=TOP\n*KINEMATIC\n1, 6\n"
    "*STEP\n*DLOAD\nBLOCK, GRAV, 9810, 0, 0, -1\n*END STEP\n";

TEST(AbaqusImport, DeckBecomesItemsOfTheProject) {
    FemData model;
    ImportMessages messages;
    ParseAbaqusText(messages, kDeck, "block.inp", model, FemReadSwitches{}, {});
    ASSERT_TRUE(messages.errors.empty()) << messages.errors[0];
    const ImportReadReport report = ReportAbaqusRead(messages, false);
    ASSERT_TRUE(report.merge);

    Project project;
    ModelImportChoices choices;
    choices.renumberElements = true;
    choices.elementStartId = 1001;
    ASSERT_TRUE(ImportModelItems(project.target, model, choices, "block"));
    EXPECT_EQ(project.OperationNames(),
              (std::vector<std::string>{"block.nodes", "block.surface_elements", "block.volume_elements",
                                        "block.SKIN", "block.BLOCK", "block.TOP", "block.LOAD.slaves"}));
    // Surfaces first, then volumes: the hexahedra are 1002 and 1003.
    EXPECT_EQ(project.Mesh().surfaceIds, std::vector<std::int32_t>{1001});
    EXPECT_EQ(project.Mesh().volumeIds, (std::vector<std::int32_t>{1002, 1003}));
    // The face set followed the renumbering: face 2 of both hexahedra.
    const std::int32_t top = FindSetIdByName(project.Mesh().faceSets, "block.TOP");
    ASSERT_GE(top, 0);
    const int set = project.Mesh().faceSets.sets.at(top).setIndex;
    ASSERT_EQ(project.Mesh().library->GetNumberOfFacesInSet(set), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(project.Mesh().library->GetFaceSetFaceSource(set, i), 1);
        EXPECT_EQ(project.Mesh().library->GetFaceSetFaceNumber(set, i), 2);
    }
    EXPECT_EQ(project.ItemNames(),
              (std::vector<std::string>{"block.CFRP", "block.STEEL", "block.SHELLSECTION_SKIN",
                                        "block.SOLIDSECTION_BLOCK", "block.STRUCT_SKIN", "block.STRUCT_BLOCK",
                                        "block.LOAD", "block.STEP-1_GRAV"}));
}

TEST(AbaqusImport, AnyReaderErrorAbandonsTheImport) {
    ImportMessages messages;
    for (int i = 1; i <= 25; ++i) messages.warnings.push_back("w" + std::to_string(i));
    messages.errors.push_back("Material X: *ELASTIC, TYPE=ANISOTROPIC is not read");
    ImportReadReport report = ReportAbaqusRead(messages, false);
    EXPECT_FALSE(report.merge);
    EXPECT_TRUE(report.showErrorBox);
    ASSERT_EQ(report.lines.size(), 13u);
    EXPECT_EQ(report.lines[10], "... and 15 more warning(s).");
    EXPECT_EQ(report.lines[11], "ERROR: Material X: *ELASTIC, TYPE=ANISOTROPIC is not read");
    EXPECT_EQ(report.lines[12], "Import aborted: the file could not be read without errors.");
    // A cancel says only that, with no box, errors or not.
    report = ReportAbaqusRead(messages, true);
    EXPECT_FALSE(report.merge);
    EXPECT_FALSE(report.showErrorBox);
    EXPECT_EQ(report.lines.back(), "Import cancelled by user");
}

}  // namespace
