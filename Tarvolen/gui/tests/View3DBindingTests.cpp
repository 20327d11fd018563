// A 3D view saved in a project comes back bound to its task's results by
// name: at once when the task has results, after the task's first run when it
// has none yet (the names are kept and saved again meanwhile), with a warning
// for every name the task does not have; older files select the field by index.
#include "View3DTestSupport.h"

#include <cstdio>

#include "ProjectFileSupport.h"
#include "projectfile/ProjectFileFormat.h"

using namespace view3d_test;
using pft::ByteBuilder;
using pft::LogCapture;

namespace {

struct IdTask : TasksItem {
    explicit IdTask(std::int32_t taskId) { id = taskId; }
    void StopAndJoin() override {}
};

// The 4 x 4 plate's own mesh as a field result with the value x everywhere.
std::shared_ptr<FieldResult> PlateField(const MeshData& mesh, const std::string& name) {
    auto field = std::make_shared<FieldResult>();
    field->name = name;
    field->geometry = std::make_shared<ResultGeometry>();
    const Lattisor::ILattisor& lib = *mesh.library;
    const double* xyz = lib.GetVertexElementsDefinition();
    for (int v = 0; v < lib.GetNumberOfVertexElements() * 3; ++v)
        field->geometry->vertexCoordinates.push_back(static_cast<float>(xyz[v]));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int a = j * 5 + i;
            for (int c : {a, a + 1, a + 6, a + 5}) {
                field->elementNodes.push_back(c);
                field->values.push_back(field->geometry->vertexCoordinates[3 * c]);
            }
            field->elementNodeCounts.push_back(4);
        }
    return field;
}

std::shared_ptr<MeshResult> Wake() {
    auto wake = std::make_shared<MeshResult>();
    wake->name = "Wake Strength";
    wake->points = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    wake->faceIndices = {0};
    wake->faceVertexCounts = {3};
    wake->faceVertexIndices = {0, 1, 2};
    wake->values = {1, 2, 3};
    return wake;
}

std::shared_ptr<Curve3DResult> Cut() {
    auto cut = std::make_shared<Curve3DResult>();
    cut->name = "Cut y = 0.5";
    cut->points = {0.1f, 0.5f, 0.0f, 0.9f, 0.5f, 0.0f};
    cut->values = {0.0f, 1.0f};
    cut->polylineStarts = {0};
    cut->polylineClosed = {0};
    return cut;
}

void GiveResults(TasksItem& task, const MeshData& mesh) {
    task.Results().fieldResults = {PlateField(mesh, "Thickness"), PlateField(mesh, "Von Mises")};
    task.Results().meshResults = {Wake()};
    task.Results().planeCuts = {Cut()};
}

TEST(View3DBinding, AViewComesBackWithItsCameraRangesAndResultBindings) {
    auto mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    ProjectData project;
    auto task = std::make_shared<IdTask>(7);
    GiveResults(*task, *mesh);
    project.tasks.push_back(task);

    ViewWindow<> first(mesh.get());
    View3D& a = *first.view;
    a.BindTask(task);
    a.SetFieldResult(task->Results().fieldResults[1]);
    a.AddMeshResultEntry(task->Results().meshResults[0]);
    const Curve3DResult& cut = *task->Results().planeCuts[0];
    a.AddCurve3DResult(cut.name, cut.points, cut.values, cut.polylineStarts, cut.polylineClosed, cut.normals);
    View3DScene& s = a.Scene();
    s.colourRangeMode = 2;
    s.manualColourMin = 0.25f;
    s.manualColourMax = 0.75f;
    s.camera.zoom = 0.6f;
    s.camera.pan[1] = -0.2f;
    s.clipMaxFraction[0] = 0.5f;
    s.deformationScale = 3.0f;
    const auto bytes = SavedRecord(a);

    ViewWindow<> second(mesh.get());
    LoadRecord(*second.view, bytes, project);
    const View3DScene& t = second.view->Scene();
    EXPECT_EQ(t.task, task);
    ASSERT_NE(t.fieldResult, nullptr);
    EXPECT_EQ(t.fieldResult->name, "Von Mises");
    ASSERT_EQ(t.resultEntries.meshes.size(), 1u);
    EXPECT_EQ(t.resultEntries.meshes[0].result, task->Results().meshResults[0]);
    ASSERT_EQ(t.resultEntries.curves.size(), 1u);
    EXPECT_EQ(t.resultEntries.curves[0].Name(), "Cut y = 0.5");
    EXPECT_EQ(t.colourRangeMode, 2);
    EXPECT_EQ(t.manualColourMin, 0.25f);
    EXPECT_EQ(t.manualColourMax, 0.75f);
    EXPECT_EQ(t.camera.zoom, 0.6f);
    EXPECT_EQ(t.camera.pan[1], -0.2f);
    EXPECT_EQ(t.clipMaxFraction[0], 0.5f);
    EXPECT_EQ(t.deformationScale, 3.0f);
    EXPECT_TRUE(t.awaitingFieldResultName.empty());
    EXPECT_TRUE(t.awaitingCurve3DNames.empty());
    // Saved again, the bindings are the same bytes.
    EXPECT_EQ(SavedRecord(*second.view), bytes);
}

TEST(View3DBinding, NamesWaitForTheFirstRunAndUnknownOnesAreDroppedWithAWarning) {
    auto mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    ProjectData project;
    auto task = std::make_shared<IdTask>(7);
    project.tasks.push_back(task);

    ViewWindow<> view(mesh.get());
    View3D& v = *view.view;
    v.BindTask(task);
    View3DScene& s = v.Scene();
    s.awaitingFieldResultName = "Von Mises";
    s.awaitingCurve3DNames = {"Cut y = 0.5", "Cut x = 2"};
    s.awaitingMeshResultNames = {"Wake Strength"};
    const auto bytes = SavedRecord(v);

    // Loaded while the task has no results: the names wait, and are saved again.
    ViewWindow<> loaded(mesh.get());
    View3D& w = *loaded.view;
    LoadRecord(w, bytes, project);
    EXPECT_EQ(w.Scene().awaitingFieldResultName, "Von Mises");
    EXPECT_EQ(w.Scene().awaitingCurve3DNames.size(), 2u);
    EXPECT_EQ(SavedRecord(w), bytes);
    w.ApplyAwaitingResults(task);  // a run without results: still waiting
    EXPECT_EQ(w.Scene().awaitingFieldResultName, "Von Mises");

    // Another task's run does not bind them.
    auto other = std::make_shared<IdTask>(8);
    GiveResults(*other, *mesh);
    w.ApplyAwaitingResults(other);
    EXPECT_EQ(w.Scene().fieldResult, nullptr);

    // The first run: bound, the unknown curve dropped with one warning.
    GiveResults(*task, *mesh);
    LogCapture log;
    w.ApplyAwaitingResults(task);
    ASSERT_NE(w.Scene().fieldResult, nullptr);
    EXPECT_EQ(w.Scene().fieldResult, task->Results().fieldResults[1]);
    EXPECT_EQ(w.Scene().resultEntries.curves.size(), 1u);
    EXPECT_EQ(w.Scene().resultEntries.meshes.size(), 1u);
    EXPECT_EQ(log.Count("View3D document '3D View 1' references unknown Curve3D result 'Cut x = 2' - binding dropped."),
              1)
        << log.All();
    EXPECT_TRUE(w.Scene().awaitingCurve3DNames.empty());
}

TEST(View3DBinding, AnOlderFileSelectsTheFieldByIndex) {
    auto mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    ProjectData project;
    auto task = std::make_shared<IdTask>(7);
    GiveResults(*task, *mesh);
    project.tasks.push_back(task);
    struct Case {
        std::int32_t index;
        const char* shown;
        int warnings;
    };
    for (const Case& c : {Case{1, "Von Mises", 0}, Case{0, "Thickness", 0}, Case{5, nullptr, 1}}) {
        ByteBuilder record;
        record.IntField(1001, 7).IntField(615, c.index).End();
        const std::vector<unsigned char> bytes(record.bytes.begin(), record.bytes.end());
        ViewWindow<> view(mesh.get());
        LogCapture log;
        {
            std::FILE* f = std::tmpfile();
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::rewind(f);
            ProjectReader in(f, static_cast<std::int64_t>(bytes.size()));
            ReadRecordFields(in, [&](const FieldHeader& h) { return view.view->LoadField(in, h, project); });
            view.view->OnLoadFieldsComplete(project);
            std::fclose(f);
        }
        const auto& field = view.view->Scene().fieldResult;
        if (c.shown) {
            ASSERT_NE(field, nullptr) << c.index;
            EXPECT_EQ(field->name, c.shown);
        } else {
            EXPECT_EQ(field, nullptr);
        }
        EXPECT_EQ(log.Count("View3D document '3D View 1' references out-of-range result index 5 (task has 2 results)."),
                  c.warnings)
            << log.All();
    }
}

// After a run a mesh result entry takes the new result of its name; a
// damaged one is refused with a warning and the entry keeps what it showed;
// an empty one (no faces) is passed over.
TEST(View3DBinding, AfterARunMeshResultEntriesTakeTheSoundResultsOfTheirNames) {
    auto mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    ViewWindow<> window(mesh.get());
    View3D& view = *window.view;
    auto task = std::make_shared<IdTask>(7);
    GiveResults(*task, *mesh);
    view.BindTask(task);
    const std::shared_ptr<MeshResult> shown = task->Results().meshResults[0];
    view.AddMeshResultEntry(shown);
    ASSERT_EQ(view.Scene().resultEntries.meshes.size(), 1u);

    auto damaged = Wake();
    damaged->faceVertexIndices = {0, 1, 7};  // a corner past the points
    auto empty = std::make_shared<MeshResult>();
    empty->name = "Wake Strength";
    {
        WxLogCapture log;
        view.RefreshMeshResultEntries({empty, damaged});
        EXPECT_EQ(view.Scene().resultEntries.meshes[0].result, shown);
        EXPECT_TRUE(log.text.Contains("Mesh result 'Wake Strength' is damaged")) << log.text;
    }
    auto fresh = Wake();
    fresh->values = {4, 5, 6};
    view.RefreshMeshResultEntries({empty, fresh, Wake()});
    ASSERT_EQ(view.Scene().resultEntries.meshes.size(), 1u);
    EXPECT_EQ(view.Scene().resultEntries.meshes[0].result, fresh);
    EXPECT_EQ(fresh->valueMin, 4.0f);
    EXPECT_EQ(fresh->valueMax, 6.0f);
    EXPECT_EQ(view.Scene().resultEntries.meshes[0].label.suffix, "");

    // A run that made results but not this one marks the entry, which keeps
    // what it showed; a run that made none marks nothing.
    view.RefreshMeshResultEntries({}, false);
    EXPECT_EQ(view.Scene().resultEntries.meshes[0].label.suffix, "");
    auto other = Wake();
    other->name = "Wake Doublet";
    view.RefreshMeshResultEntries({other});
    ASSERT_EQ(view.Scene().resultEntries.meshes.size(), 1u);
    EXPECT_EQ(view.Scene().resultEntries.meshes[0].result, fresh);
    EXPECT_EQ(view.Scene().resultEntries.meshes[0].label.suffix, " (not in the last run)");
    view.RefreshMeshResultEntries({fresh});
    EXPECT_EQ(view.Scene().resultEntries.meshes[0].label.suffix, "");
}

}  // namespace
