// A wing of known structure as a project built in code, for the aeroelastic
// tasks: a Goland-like wing (the uniform cantilever wing of Goland's flutter study:
// semispan 6.096 m, chord 1.8288 m, EI 9.77e6 N m^2, GJ 0.987e6 N m^2,
// 35.71 kg/m, elastic axis at 33 % and centre of mass at 43 % of the chord).
//
// The wing spans both sides of a clamped centre, so that the air sees the
// whole wing (the two halves are each a cantilever of the semispan). Its
// structure is a spar of beams along the elastic axis that carries the whole
// stiffness, and a light flat plate of shells, held rigidly to the spar row by
// row, that carries the chordwise mass and the panels. Units mm, N, t, s.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DocumentFixtures.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "zelto/ZeltoCore.h"

namespace fixtures {

struct GolandWing {
    static constexpr double kSemispan = 6096.0, kChord = 1828.8;  // mm
    static constexpr double kEI = 9.77e12, kGJ = 0.987e12;          // N mm^2
    static constexpr double kMass = 35.71e-6;                       // t/mm (35.71 kg/m)
    static constexpr double kAxis = 0.33, kCentreOfMass = 0.43;     // of the chord
    static constexpr int kNx = 8, kNy = 12;                         // chordwise panels, spanwise per side
    // The plate's share of the mass puts the centre of mass at 43 % (the
    // plate's own at 50 %, the spar's at 33 %).
    static constexpr double kPlateMass = kMass * (kCentreOfMass - kAxis) / (0.5 - kAxis);
    static constexpr double kSparMass = kMass - kPlateMass;
    static constexpr double kPlateThickness = 10.0;

    ProjectData project;
    int rows = 2 * kNy + 1;
    std::vector<float> coords;
    std::vector<std::array<int, 4>> quads;
    double sparI = 0.0, sparJ = 0.0;

    GolandWing() {
        project.Mesh() = EmptyMesh();
        MeshData& mesh = project.Mesh();
        // Plate vertices: row j (span station), column i (chord).
        std::vector<std::array<double, 3>> points;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i <= kNx; ++i) points.push_back({kChord * i / kNx, Station(j), 0.0});
        // Spar vertices after them, one per row.
        for (int j = 0; j < rows; ++j) points.push_back({kAxis * kChord, Station(j), 0.0});
        AddVertices(mesh, points);
        for (const auto& p : points)
            for (double c : p) coords.push_back(static_cast<float>(c));
        std::vector<ElementFace> faces;
        for (int j = 0; j + 1 < rows; ++j)
            for (int i = 0; i < kNx; ++i) {
                quads.push_back({Plate(i, j), Plate(i + 1, j), Plate(i + 1, j + 1), Plate(i, j + 1)});
                AddQuad(mesh, Plate(i, j), Plate(i + 1, j), Plate(i + 1, j + 1), Plate(i, j + 1));
                faces.push_back({static_cast<int>(quads.size()) - 1, 1});
            }
        std::vector<int> plateElements(quads.size()), lines, sparNodes;
        for (std::size_t e = 0; e < quads.size(); ++e) plateElements[e] = static_cast<int>(e);
        for (int j = 0; j + 1 < rows; ++j) {
            AddLine(mesh, Spar(j), Spar(j + 1));
            lines.push_back(j);
        }
        for (int j = 0; j < rows; ++j) sparNodes.push_back(Spar(j));
        std::vector<OutputSet> created;
        mesh.AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, faces, "plate.front", created);
        EXPECT_EQ(created.size(), 1u);
        const int plateSet = AddSet(mesh, SetKind::Surface, "plate", plateElements);
        const int sparSet = AddSet(mesh, SetKind::Line, "spar", lines);
        const int sparNodeSet = AddSet(mesh, SetKind::Vertex, "spar nodes", sparNodes);

        // A tall rectangular spar section whose torsion and bending constants
        // give EI and GJ with a Poisson's ratio near 0.3.
        const double h = 200.0, w = 0.2825 * h;
        const std::vector<double> outline{-w / 2, -h / 2, w / 2, -h / 2, w / 2, h / 2, -w / 2, h / 2, -w / 2, -h / 2};
        const std::vector<float> section(outline.begin(), outline.end());
        ZELTO::BeamSectionProperties props{};
        EXPECT_EQ(ZELTO::calculateBeamSectionProperties(static_cast<int>(section.size()), section.data(), props), 0);
        sparI = props.inertiaX;
        sparJ = props.torsionConstant;
        const double E = kEI / sparI, G = kGJ / sparJ;
        MaterialDef spar{"spar", E, E / (2.0 * G) - 1.0, kSparMass / props.area};
        EXPECT_GT(spar.poissonsRatio, 0.0);
        EXPECT_LT(spar.poissonsRatio, 0.5);
        MaterialDef plate{"plate", 100.0, 0.3, kPlateMass / (kChord * kPlateThickness)};
        EXPECT_TRUE(project.materials.Put(1, std::move(spar)));
        EXPECT_TRUE(project.materials.Put(2, std::move(plate)));
        EXPECT_TRUE(project.beamProperties.Put(3, BeamPropertyDef{"spar", 1, outline}));
        EXPECT_TRUE(project.shellProperties.Put(4, ShellPropertyDef{"plate", 2, kPlateThickness}));
        BeamStructureDef beam{"spar", 3, sparSet, {0, 0, 1}, 0.0};
        EXPECT_TRUE(project.beamStructures.Put(5, std::move(beam)));
        ShellStructureDef skin;
        skin.name = "plate";
        skin.shellPropertyId = 4;
        skin.surfaceSetId = plateSet;
        EXPECT_TRUE(project.shellStructures.Put(6, std::move(skin)));
        // The centre clamped; the spar held in the plane of the wing (no
        // chordwise bending: the air does no work on it).
        ConstraintRow centre{TargetKind::Node, mesh.vertexIds[Spar(kNy)], 63};
        ConstraintRow inPlane{TargetKind::VertexSet, sparNodeSet, (1 << 0) | (1 << 5)};
        EXPECT_TRUE(project.constraints.Put(7, ConstraintDef{"clamp", {centre, inPlane}}));
        // Each plate row follows its spar node rigidly.
        for (int j = 0; j < rows; ++j) {
            std::vector<int> row;
            for (int i = 0; i <= kNx; ++i) row.push_back(Plate(i, j));
            MpcDef mpc;
            mpc.name = "row " + std::to_string(j);
            mpc.type = MpcDef::Rigid;
            mpc.masterNode = mesh.vertexIds[Spar(j)];
            mpc.slaveSetKind = TargetKind::VertexSet;
            mpc.slaveSetId = AddSet(mesh, SetKind::Vertex, "row " + std::to_string(j), row);
            EXPECT_TRUE(project.mpcs.Put(100 + j, std::move(mpc)));
        }
        const std::int32_t faceSet = FindSetIdByName(std::as_const(project).Mesh().faceSets, "plate.front");
        EXPECT_TRUE(project.boundaries.Put(8, {"wing", faceSet}));
    }

    static double Station(int j) { return kSemispan * (j - kNy) / kNy; }
    static int Plate(int i, int j) { return j * (kNx + 1) + i; }
    int Spar(int j) const { return rows * (kNx + 1) + j; }

    template <class Task>
    std::shared_ptr<Task> MakeTask(std::int64_t command) {
        auto task = std::dynamic_pointer_cast<Task>(InsertTask(command, project, {}, {}));
        EXPECT_TRUE(task);
        if (!task) return task;
        TaskSelections& s = task->selection;
        s.selectedBoundaries = {8};
        s.selectedShellStructures = {6};
        s.selectedBeamStructures = {5};
        s.selectedConstraints = {7};
        for (int j = 0; j < rows; ++j) s.selectedMpcs.push_back(100 + j);
        task->refSpan = static_cast<float>(2 * kSemispan);
        task->refArea = static_cast<float>(2 * kSemispan * kChord);
        task->refMac = static_cast<float>(kChord);
        return task;
    }
};

}  // namespace fixtures
