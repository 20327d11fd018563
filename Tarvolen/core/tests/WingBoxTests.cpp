// The bundled example project: the parametric wing box built from its
// parameters, saved, loaded and rebuilt after a parameter change, against a
// fresh build with the new value; and the committed file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "TempDir.h"
#include "WingBox.h"

namespace {

// What two builds must share: the element counts, every vertex position and
// every element's node list, the project IDs, and the sets by name with
// their members.
struct MeshPicture {
    // Three coordinates per vertex in library order. The comparison is exact, without a tolerance,
    // so two builds are equal only if they reach the same doubles in the same vertex order.
    std::vector<double> xyz;
    std::vector<std::vector<int>> lines, surfaces;
    std::vector<std::int32_t> vertexIds, lineIds, surfaceIds;
    // Keyed by name, with members as element indices in the order the library lists them. Sets of
    // other kinds are not part of the comparison.
    std::map<std::string, std::vector<int>> surfaceSets;
    friend bool operator==(const MeshPicture&, const MeshPicture&) = default;
};

// Copies everything out of the library, so a picture stays valid when its project is replayed
// afterwards; the committed-file test relies on this to compare the mesh before and after a
// replay.
MeshPicture Picture(const ProjectData& project) {
    const MeshData& mesh = project.Mesh();
    const Lattisor::ILattisor& lib = *mesh.library;
    MeshPicture p;
    const double* xyz = lib.GetVertexElementsDefinition();
    p.xyz.assign(xyz, xyz + 3 * lib.GetNumberOfVertexElements());
    for (int i = 0; i < lib.GetNumberOfLineElements(); ++i) {
        const int* d = lib.GetLineElementDefinition(i);
        p.lines.push_back({d[0], d[1]});
    }
    for (int i = 0; i < lib.GetNumberOfSurfaceElements(); ++i) {
        const int* d = lib.GetSurfaceElementDefinition(i);
        // The fourth entry is negative for a triangle (see FreeEdges) and is kept as it is, so a
        // triangle never equals a quad.
        p.surfaces.push_back({d[0], d[1], d[2], d[3]});
    }
    p.vertexIds = mesh.vertexIds;
    p.lineIds = mesh.lineIds;
    p.surfaceIds = mesh.surfaceIds;
    for (const auto& [id, set] : mesh.surfaceSets.sets) {
        const int n = lib.GetNumberOfSurfaceElementsInSet(set.setIndex);
        const int* m = lib.GetSurfaceElementSetElements(set.setIndex);
        // A null member list is stored as an empty vector, so the set's name still takes part in
        // the comparison.
        p.surfaceSets[set.name] = m ? std::vector<int>(m, m + n) : std::vector<int>{};
    }
    return p;
}

struct Lines {
    std::vector<std::string> lines;
    // The sink holds a pointer to this object, so the object must stay in place and outlive every
    // call made through the sink.
    LogLine Sink() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
    int Problems() const {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the line, so a line
        // that mentions an error further on is not counted.
        for (const std::string& l : lines) n += l.rfind("ERROR", 0) == 0 || l.rfind("WARNING", 0) == 0;
        return n;
    }
};

bool Load(const std::string& path, wing_box::Document& d, Lines& log) {
    d.project->Mesh().Clear();
    return LoadProject(path, d.layoutText, d.pages, *d.project, d.Trees(), {log.Sink()});
}

// Edges of surface elements that only one element uses.
std::size_t FreeEdges(const ProjectData& project) {
    const Lattisor::ILattisor& lib = *project.Mesh().library;
    std::map<std::pair<int, int>, int> uses;
    for (int e = 0; e < lib.GetNumberOfSurfaceElements(); ++e) {
        const int* d = lib.GetSurfaceElementDefinition(e);
        // A triangle has three edges and a quad four; the modulo below closes the loop, for a quad
        // from d[3] back to d[0].
        const int n = d[3] < 0 ? 3 : 4;
        // Each edge is stored with its smaller vertex first, so neighbours that run along it in
        // opposite directions, 3 to 7 and 7 to 3, count towards the same entry.
        for (int j = 0; j < n; ++j) ++uses[std::minmax(d[j], d[(j + 1) % n])];
    }
    std::size_t free = 0;
    // An edge where a rib meets a skin is used by more than two elements; only a count of exactly
    // one makes an edge free.
    for (const auto& [edge, count] : uses) free += count == 1;
    return free;
}

}  // namespace

TEST(WingBox, BuildsFromItsParametersIntoOneConformingMesh) {
    Lines log;
    wing_box::Document d;
    wing_box::Build(d, log.Sink());
    EXPECT_EQ(log.Problems(), 0);
    const ProjectData& p = *d.project;
    const Lattisor::ILattisor& lib = *p.Mesh().library;
    // Both halves: skins 4 x n_chord x span_divisions, spars 4 x n_height x
    // span_divisions (span_divisions = 5 bays x n_bay 12).
    const auto count = [&](const char* name) {
        return lib.GetNumberOfSurfaceElementsInSet(
            FindById(p.Mesh().surfaceSets, wing_box::SetId(d, SetKind::Surface, name))->setIndex);
    };
    EXPECT_EQ(count("skins"), 4 * 10 * 60);
    EXPECT_EQ(count("spars"), 4 * 4 * 60);
    EXPECT_EQ(count("upper_skins"), 2 * 10 * 60);
    // Every panel edge is shared (the ribs close the tips; the halves share
    // the centre rib); only the 16 edges of each of the 11 ribs' holes are
    // free.
    EXPECT_EQ(FreeEdges(p), 16u * 11);
    // Every vertex lies in the box; every rib lies in its plane y = k * pitch.
    const double* xyz = lib.GetVertexElementsDefinition();
    for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v) {
        EXPECT_GE(xyz[3 * v], -1e-9);
        EXPECT_LE(xyz[3 * v], 500.0 + 1e-9);
        EXPECT_LE(std::fabs(xyz[3 * v + 1]), 2000.0 + 1e-9);
        EXPECT_LE(std::fabs(xyz[3 * v + 2]), 75.0 + 1e-9);
    }
    // The halves mirror each other, and the lifting surface faces up on both.
    std::map<std::tuple<long, long, long>, int> positions;
    // Rounds to a thousandth of a millimetre, the merge distance of the join, so mirrored
    // positions need not agree to the last bit; as integers, 0.0 and -0.0 also give the same key.
    const auto key = [](double x, double y, double z) {
        return std::make_tuple(std::lround(x * 1e3), std::lround(y * 1e3), std::lround(z * 1e3));
    };
    for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v)
        ++positions[key(xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2])];
    // Looks up each vertex's mirror image in y = 0. A vertex of the centre rib is its own image.
    // Looking up a key in a map yields 0 or 1, so this tests that a vertex exists there, not how
    // many do.
    for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v)
        EXPECT_EQ(positions.count(key(xyz[3 * v], -xyz[3 * v + 1], xyz[3 * v + 2])), 1u) << "vertex " << v;
    const int front = FindById(p.Mesh().faceSets, FindSetIdByName(p.Mesh().faceSets, "upper_skins.front"))->setIndex;
    ASSERT_EQ(lib.GetNumberOfFacesInSet(front), 2 * 10 * 60);
    int left = 0;
    for (int f = 0; f < lib.GetNumberOfFacesInSet(front); ++f) {
        const int* n = lib.GetSurfaceElementDefinition(lib.GetFaceSetFaceElement(front, f));
        // Face number 2 is taken as the side facing against the element's node order, so the sign
        // of the normal is turned for it below.
        const bool reversed = lib.GetFaceSetFaceNumber(front, f) == 2;
        const double* a = xyz + 3 * n[0];
        const double* b = xyz + 3 * n[1];
        const double* c = xyz + 3 * n[2];
        // The z component of (b - a) x (c - a); only its sign matters, so three corners are enough
        // for a quad. With a = (0, 0), b = (50, 0) and c = (50, 33.3) it is 50 * 33.3, positive,
        // so the face looks up.
        const double normalZ = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(reversed ? -normalZ : normalZ, 0.0) << "face " << f;
        // No element crosses y = 0, so the sign of the sum tells the half: beside the centre rib
        // the corners may be 0, 0 and -33.3, which still sums below zero.
        left += a[1] + b[1] + c[1] < 0.0;
    }
    EXPECT_EQ(left, 10 * 60) << "half the lifting surface on the left";
    const NamedSet* ribs = FindById(p.Mesh().surfaceSets, wing_box::SetId(d, SetKind::Surface, "all_ribs"));
    std::vector<int> ribVertices(static_cast<std::size_t>(lib.GetNumberOfVertexElementsInSurfaceElementSet(ribs->setIndex)));
    lib.GetVertexElementsFromSurfaceElementSet(ribs->setIndex, ribVertices.data(), static_cast<int>(ribVertices.size()));
    for (int v : ribVertices) {
        // The pitch is 2000 / (6 - 1) = 400 mm, so k runs from -5 to 5 over the eleven ribs. The
        // tolerance is in pitches: 1e-12 is 4e-10 mm.
        const double k = xyz[3 * v + 1] / 400.0;
        EXPECT_NEAR(k, std::round(k), 1e-12) << "vertex " << v;
    }
}

TEST(WingBox, SavedLoadedAndRebuiltAfterAParameterChangeEqualsAFreshBuild) {
    TempDir dir;
    Lines buildLog;
    wing_box::Document built;
    wing_box::Build(built, buildLog.Sink());
    ASSERT_EQ(buildLog.Problems(), 0);
    std::string error;
    ASSERT_TRUE(SaveProject(dir / "wing.tarvolen", built.pages, built.layoutText, *built.project, built.Trees(), true,
                            &error))
        << error;

    Lines loadLog;
    wing_box::Document loaded;
    ASSERT_TRUE(Load(dir / "wing.tarvolen", loaded, loadLog));
    EXPECT_EQ(loadLog.Problems(), 0);
    EXPECT_EQ(Picture(*loaded.project), Picture(*built.project)) << "the load runs the history again";

    // Two changes, each replayed as the Parameters tab does: more ribs, then a
    // longer span.
    const std::pair<int, double> changes[] = {{wing_box::kRibCount, 8}, {wing_box::kSpan, 2450.0}};
    // The rib count reaches the mesh only through the formulas for span divisions, pitch and
    // copies, while the span is also the extrusion length itself. After the first change there are
    // 7 * 12 = 84 span divisions and a pitch of 2000 / 7 mm; after the second the pitch is 2450 /
    // 7 = 350 mm.
    for (const auto& [id, value] : changes) {
        Parameter& parameter = loaded.project->parameters.at(id);
        // The kind decides which field holds the value, so the rib count, carried as a double in
        // the table, is cast back to a whole number.
        if (parameter.kind == Parameter::Integer)
            parameter.intValue = static_cast<int>(value);
        else
            parameter.floatValue = value;
        Lines replayLog;
        wing_box::ParameterChanged(loaded.operations, loaded.items, *loaded.project, id, replayLog.Sink());
        EXPECT_EQ(replayLog.Problems(), 0);
    }

    Lines freshLog;
    wing_box::Document fresh;
    // Sets both values before the first operation runs, so this mesh never passes through the
    // default dimensions.
    wing_box::Build(fresh, freshLog.Sink(), [](ParameterMap& parameters) {
        parameters.at(wing_box::kRibCount).intValue = 8;
        parameters.at(wing_box::kSpan).floatValue = 2450.0;
    });
    EXPECT_EQ(freshLog.Problems(), 0);

    const MeshPicture a = Picture(*loaded.project), b = Picture(*fresh.project);
    // Comparing the sizes first reports a change in element count as two plain numbers, ahead of
    // the whole-mesh comparison.
    EXPECT_EQ(a.xyz.size(), b.xyz.size());
    EXPECT_EQ(a.surfaces.size(), b.surfaces.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(FreeEdges(*loaded.project), 16u * 15) << "8 ribs a half, the centre rib shared";
}

TEST(WingBox, TheCommittedExampleLoadsCleanlyAndRebuildsToTheSameMesh) {
    const std::string path = std::string(TARVOLEN_EXAMPLES_DIR) + "/wing_box/wing_box.tarvolen";
    Lines log;
    wing_box::Document d;
    ASSERT_TRUE(Load(path, d, log)) << path;
    EXPECT_EQ(log.Problems(), 0);
    // 4 root edges, 4 panels, 5 rib steps, 5 left copies, the join and 4 merged sets make 23.
    EXPECT_EQ(d.operations.operations.size(), 23u);
    const MeshPicture loaded = Picture(*d.project);

    wing_box::Document built;
    Lines buildLog;
    wing_box::Build(built, buildLog.Sink());
    EXPECT_EQ(loaded, Picture(*built.project)) << "the committed file is what make_wing_box writes";

    // Unlike a parameter change, which keeps the snapshots before the first operation affected,
    // this drops them all, so the replay cannot lean on any state cached by the load.
    for (auto& op : d.operations.operations) op->beforeSnapshot.reset(), op->afterSnapshot.reset();
    Lines replayLog;
    ReplayMeshOperations(d.operations, d.items, *d.project, replayLog.Sink());
    EXPECT_EQ(replayLog.Problems(), 0);
    EXPECT_EQ(Picture(*d.project), loaded);
}
