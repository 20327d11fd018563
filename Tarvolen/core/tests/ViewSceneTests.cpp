// What a 3D view decides without its window: binding a mesh and fitting the
// camera to it, binding tasks, clearing, the thick display choice, the mouse
// gestures' camera moves, the animated standard views and the pick mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ViewTestMeshes.h"
#include "views/View3DScene.h"

namespace {

// Carries nothing but an id and has no work to stop. Two separately made objects with the same id
// serve as "the same task" below, since binding compares tasks by id.
class IdTask : public TasksItem {
public:
    explicit IdTask(std::int32_t taskId) { id = taskId; }
    void StopAndJoin() override {}
};

// Where a model point is on the screen of a w x h window, y downward.
std::array<double, 2> OnScreen(const View3DScene& scene, int w, int h, float x, float y, float z) {
    // The matrices are taken from the camera at the moment of the call, so a test can call this
    // before and after a gesture and compare the two positions.
    const ViewMatrices m = scene.Matrices(w, h);
    const auto p = ProjectToWindow(SceneModelView(m.modelView, scene.camera), m.projection, w, h, x, y, z);
    // The projected height counts upward from the bottom of the window, so it is taken from h to
    // match mouse coordinates: in a window 300 high, 100 becomes 200. The projection is
    // dereferenced unchecked, so pass only points that do project.
    return {(*p)[0], h - (*p)[1]};
}

TEST(View3DScene, TheFirstMeshWithPointsIsFittedAndLaterOnesAreNot) {
    View3DScene scene;
    // A null mesh is turned down, and the fit stays pending for a later one.
    EXPECT_FALSE(scene.SetMeshData(nullptr, 400, 300));
    EXPECT_TRUE(scene.camera.fitPending);
    EXPECT_EQ(scene.drawnBounds.max[0], 1.0f);

    // An empty mesh is accepted, but with no points there is nothing to fit. The fit must stay
    // pending, or the first real mesh would be shown with an unfitted camera. The box falls back
    // to 0..1 on the axes checked.
    auto empty = view_test::EmptyMesh();
    EXPECT_TRUE(scene.SetMeshData(empty.get(), 400, 300));
    EXPECT_TRUE(scene.camera.fitPending);
    EXPECT_EQ(scene.drawnBounds.min[0], 0.0f);
    EXPECT_EQ(scene.drawnBounds.max[2], 1.0f);
    EXPECT_TRUE(scene.geometry.vertexPositions.empty());

    auto plate = view_test::QuadPlate(10, 5, 4.0, 2.0);
    // Read before binding, to show that the fit moves and scales the view without turning it.
    const Quat rotation = scene.camera.rotation;
    scene.SetMeshData(plate.get(), 400, 300);
    EXPECT_FALSE(scene.camera.fitPending);
    EXPECT_EQ(scene.drawnBounds.max[0], 4.0f);
    // The target is the middle of the 4 x 2 plate, (2, 1).
    EXPECT_FLOAT_EQ(scene.camera.sceneScale, 0.5f);
    EXPECT_FLOAT_EQ(scene.camera.target[0], 2.0f);
    EXPECT_FLOAT_EQ(scene.camera.target[1], 1.0f);
    EXPECT_EQ(scene.camera.rotation.w, rotation.w);
    // 10 x 5 quads with four corner entries each make 200.
    EXPECT_EQ(scene.geometry.surfaceQuads.size(), 200u);
    // The whole plate lies inside the window.
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, std::pair{4.0f, 0.0f}, std::pair{4.0f, 2.0f}, std::pair{0.0f, 2.0f}}) {
        const auto p = OnScreen(scene, 400, 300, x, y, 0.0f);
        EXPECT_GT(p[0], 0.0);
        EXPECT_LT(p[0], 400.0);
        EXPECT_GT(p[1], 0.0);
        EXPECT_LT(p[1], 300.0);
    }

    // A later mesh keeps the camera.
    auto other = view_test::QuadPlate(2, 2, 40.0, 40.0);
    scene.SetMeshData(other.get(), 400, 300);
    // The target would be at 20 had the camera been fitted again. The drawn bounds do follow the
    // new mesh.
    EXPECT_FLOAT_EQ(scene.camera.target[0], 2.0f);
    EXPECT_EQ(scene.drawnBounds.max[0], 40.0f);
    // The radius is the distance from the given centre to the farthest drawn point. From the
    // origin that is the corner (40, 40, 0), at 40 times the square root of 2.
    float centre[3] = {0, 0, 0};
    EXPECT_FLOAT_EQ(scene.ComputeDrawnRadius(centre), std::sqrt(2.0f) * 40.0f);
}

TEST(View3DScene, AResultIsFoundByItsExactName) {
    auto a = std::make_shared<FieldResult>(), b = std::make_shared<FieldResult>(), c = std::make_shared<FieldResult>();
    a->name = "Stress 11";
    b->name = "Von Mises Stress";
    c->name = "Von Mises Stress";
    // The leading null entry makes the search step over missing results instead of reading their
    // names.
    const std::vector<std::shared_ptr<FieldResult>> results{nullptr, a, b, c};
    EXPECT_EQ(FindNamedResult(results, "Von Mises Stress"), b);  // the first of two
    // Letter case counts, and the next line shows that the beginning of a longer name is no match
    // either.
    EXPECT_EQ(FindNamedResult(results, "von mises stress"), nullptr);
    EXPECT_EQ(FindNamedResult(results, "Stress 1"), nullptr);
    EXPECT_EQ(FindNamedResult(std::vector<std::shared_ptr<FieldResult>>{nullptr}, ""), nullptr);
}

TEST(View3DScene, TheRadiusOfNothingIsZero) {
    View3DScene scene;
    const float centre[3] = {1, 2, 3};
    EXPECT_EQ(scene.ComputeDrawnRadius(centre), 0.0f);
    // Filled with values no default box would give, so an untouched output can be told from one
    // that was written.
    float lo[3] = {5, 5, 5}, hi[3] = {6, 6, 6};
    EXPECT_FALSE(scene.ComputeDrawnBounds(lo, hi));
    EXPECT_EQ(lo[0], 5.0f);
}

TEST(View3DScene, BindingTheSameTaskKeepsTheResultsAndAnotherClearsThem) {
    auto plate = view_test::QuadPlate(2, 2, 1.0, 1.0);
    View3DScene scene;
    scene.SetMeshData(plate.get(), 400, 300);
    auto field = std::make_shared<FieldResult>();
    field->name = "Stress";

    // The return value tells whether another task was replaced. With none bound before, there is
    // nothing to clear and it is false.
    EXPECT_FALSE(scene.BindTask(std::make_shared<IdTask>(1)));  // the first task
    scene.fieldResult = field;
    scene.deformationShown = true;
    scene.caseIndex = 2;
    // A new object with the old id, so a comparison by pointer would wrongly clear the results
    // here.
    EXPECT_FALSE(scene.BindTask(std::make_shared<IdTask>(1)));  // the same task after a run
    EXPECT_EQ(scene.fieldResult, field);
    EXPECT_TRUE(scene.deformationShown);

    // Set just before the task changes, to tell a scale that is kept from one that is reset.
    scene.deformationScale = 7.0f;
    EXPECT_TRUE(scene.BindTask(std::make_shared<IdTask>(2)));
    EXPECT_EQ(scene.fieldResult, nullptr);
    EXPECT_FALSE(scene.deformationShown);
    EXPECT_EQ(scene.caseIndex, 0);
    EXPECT_EQ(scene.deformationScale, 7.0f);  // the scale stays

    scene.fieldResult = field;
    // Unbinding counts as a change of task, so no result outlives the task it came from.
    EXPECT_TRUE(scene.BindTask(nullptr));
    EXPECT_EQ(scene.fieldResult, nullptr);
}

TEST(View3DScene, ClearingTheViewKeepsHowItLooksButNotWhatItShows) {
    auto plate = view_test::QuadPlate(2, 2, 1.0, 1.0);
    View3DScene scene;
    scene.SetMeshData(plate.get(), 400, 300);
    scene.task = std::make_shared<IdTask>(1);
    scene.camera.perspective = true;
    scene.camera.zoom = 3.0f;
    // The next three flags are set opposite to what clearing restores, so each check below fails
    // if its flag is left alone. The thick switch, the perspective and the zoom are the ones that
    // must survive.
    scene.display.showNodes = true;
    scene.display.showFaces = false;
    scene.display.showVolumeElements = false;
    scene.display.showThick = true;
    const Quat rotation = scene.camera.rotation;

    scene.ClearView();
    EXPECT_EQ(scene.meshData, nullptr);
    EXPECT_EQ(scene.task, nullptr);
    // With the fit pending again, the next mesh with points is framed afresh. Until then the scale
    // and target are back at 1 and 0.
    EXPECT_TRUE(scene.camera.fitPending);
    EXPECT_EQ(scene.camera.sceneScale, 1.0f);
    EXPECT_EQ(scene.camera.target[0], 0.0f);
    EXPECT_EQ(scene.camera.rotation.x, rotation.x);
    EXPECT_TRUE(scene.camera.perspective);
    EXPECT_EQ(scene.camera.zoom, 3.0f);
    EXPECT_FALSE(scene.display.showNodes);
    EXPECT_TRUE(scene.display.showFaces);
    EXPECT_TRUE(scene.display.showVolumeElements);
    EXPECT_TRUE(scene.display.showThick);
}

TEST(View3DScene, TheThickSwitchChoosesBetweenAllAndTheHighlightedStructure) {
    auto plate = view_test::QuadPlate(2, 2, 1.0, 1.0);
    View3DScene scene;
    scene.SetMeshData(plate.get(), 400, 300);
    auto all = std::make_shared<ThickModel>(), highlighted = std::make_shared<ThickModel>();
    // The counter goes up with each rebuild of the draw lists. The checks are relative to this
    // value, so rebuilds made by binding the mesh do not matter.
    const std::int32_t generation = scene.geometry.geometryGeneration;
    // The thick switch is still off here, so the second argument, the highlighted structure, is
    // the one shown.
    EXPECT_TRUE(scene.SetThickModel(all, highlighted));
    EXPECT_EQ(scene.shownThickModel, highlighted);
    EXPECT_EQ(scene.geometry.geometryGeneration, generation + 1);  // rebuilt
    // Setting the flag alone changes nothing drawn; ApplyThickDisplay makes the choice and returns
    // whether it changed.
    scene.display.showThick = true;
    EXPECT_TRUE(scene.ApplyThickDisplay());
    EXPECT_EQ(scene.shownThickModel, all);
    EXPECT_FALSE(scene.ApplyThickDisplay());  // nothing changed, nothing rebuilt
    // One rebuild for setting the models and one for the first ApplyThickDisplay; the repeated
    // call adds none.
    EXPECT_EQ(scene.geometry.geometryGeneration, generation + 2);
}

// Two quads side by side drawn thick: each is a slab walled on its three
// free edges (a vertical line at each of its four corners), and the top and
// bottom line of the edge they share are drawn once, not once per face.
TEST(View3DScene, AThickPlateDrawsTheLinesOfAJoinedEdgeOnce) {
    auto plate = view_test::QuadPlate(2, 1, 2.0, 1.0);
    View3DScene scene;
    scene.SetMeshData(plate.get(), 400, 300);
    auto model = std::make_shared<ThickModel>();
    for (int e = 0; e < 2; ++e) {
        ThickShellElement shell;
        shell.elementIndex = e;
        shell.nodeCount = 4;
        // The slabs take their node numbers from the mesh, so both name the same two nodes along
        // the shared edge. That is how the joined edge is recognised.
        const int* nodes = plate->library->GetSurfaceElementDefinition(e);
        std::copy(nodes, nodes + 4, shell.nodes);
        shell.thickness = 0.1f;
        model->shellElements.push_back(shell);
    }
    // Switched on first, so the model given as "all" is shown at once although there is no
    // highlighted one.
    scene.display.showThick = true;
    scene.SetThickModel(model, nullptr);
    // Two entries a line. Each face has four top and four bottom edge lines plus four corner
    // lines, so two faces give 2 x 12 = 24 before drawing drops any.
    EXPECT_EQ(scene.thickGeometry.shellLines.size() / 2, 24u) << "8 edge lines and 4 corner lines a face";
    // 24 less the second copy of the shared top line and of the shared bottom line. The corner
    // lines are all kept, so the count is 14 + 8 = 22.
    EXPECT_EQ(scene.geometry.thickShellLines.size() / 2, 22u);
    // A top and a bottom quad for each slab, and a wall on each of the six free edges: 4 + 6 = 10.
    // The shared edge gets no wall.
    EXPECT_EQ(scene.geometry.thickShellQuads.size() / 4, 2u * 2 + 6);
}

// A large thick model is built apart: the scene hands out a job and draws
// the elements thin until the result of its latest request comes back; a
// result of an earlier request (the mesh or the model changed since) is
// dropped.
TEST(View3DScene, ALargeThickModelIsBuiltApartAndOnlyTheLatestRequestIsTaken) {
    auto plate = view_test::QuadPlate(3, 2, 3.0, 2.0);
    View3DScene scene;
    scene.SetMeshData(plate.get(), 400, 300);
    std::vector<std::pair<std::uint64_t, ThickBuildJob>> jobs;
    // Jobs are only collected, not run, so the test decides when each result comes back and in
    // which order.
    scene.buildThickApart = [&](std::uint64_t request, ThickBuildJob job) { jobs.emplace_back(request, std::move(job)); };
    // The limit is inclusive: five elements are built in place, six are handed out.
    scene.thickApartElements = 6;
    // Makes slabs for the first `count` elements of the plate. The plate has 3 x 2 = 6, so `count`
    // must not exceed 6.
    auto model = [&](float thickness, int count) {
        auto m = std::make_shared<ThickModel>();
        for (int e = 0; e < count; ++e) {
            ThickShellElement shell;
            shell.elementIndex = e;
            shell.nodeCount = 4;
            const int* nodes = plate->library->GetSurfaceElementDefinition(e);
            std::copy(nodes, nodes + 4, shell.nodes);
            shell.thickness = thickness;
            m->shellElements.push_back(shell);
        }
        return m;
    };

    // Below the size: built in place.
    scene.SetThickModel(nullptr, model(0.1f, 5));
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(scene.thickGeometry.shellQuads.empty());

    // Takes the small model away first, so the generation read next belongs to the thin display.
    scene.SetThickModel(nullptr, nullptr);
    const std::int32_t thin = scene.geometry.geometryGeneration;
    scene.SetThickModel(nullptr, model(0.1f, 6));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(scene.geometry.geometryGeneration, thin) << "the thin lists stay as they are";
    EXPECT_TRUE(scene.thickPending);
    EXPECT_TRUE(scene.thickGeometry.shellQuads.empty()) << "thin until it comes back";
    EXPECT_TRUE(scene.geometry.thickShellQuads.empty());
    EXPECT_EQ(scene.geometry.surfaceQuads.size(), 6u * 4) << "every element drawn thin meanwhile";
    EXPECT_EQ(jobs[0].second.elements.shellElements.size(), 6u);

    // The mesh is bound again before the result is back: a new request.
    scene.SetMeshData(plate.get(), 400, 300);
    ASSERT_EQ(jobs.size(), 2u);
    ThickGeometry stale;
    // An outdated job still runs normally. It is refused only on publishing, by its request
    // number, so whoever runs jobs need not cancel them.
    RunThickBuild(stale, jobs[0].second);
    EXPECT_FALSE(scene.PublishThickGeometry(jobs[0].first, std::move(stale)));
    EXPECT_TRUE(scene.geometry.thickShellQuads.empty());

    // Read after the refused result, so the single step checked below belongs to the accepted one.
    const std::int32_t generation = scene.geometry.geometryGeneration;
    ThickGeometry built;
    RunThickBuild(built, jobs[1].second);
    ThickGeometry inPlace;
    // The reference build uses the scene's own model, source and join angle. The plate has 4 x 3 =
    // 12 vertices of three coordinates, hence the 12 * 3 floats.
    BuildThickGeometry(inPlace, scene.shownThickModel.get(), scene.MakeGeometrySource(),
                       std::vector<float>(plate->library->GetVertexElementsDefinition(),
                                          plate->library->GetVertexElementsDefinition() + 12 * 3),
                       scene.thickJoinAngle);
    EXPECT_EQ(built.positions, inPlace.positions) << "the same geometry as one built in place";
    EXPECT_EQ(built.shellQuads, inPlace.shellQuads);
    EXPECT_TRUE(scene.PublishThickGeometry(jobs[1].first, std::move(built)));
    EXPECT_FALSE(scene.thickPending);
    EXPECT_EQ(scene.geometry.geometryGeneration, generation + 1);
    // Six slabs with a top and a bottom quad give 12, and the outline of a 3 x 2 plate has 2 x (3
    // + 2) = 10 edges to wall. Inner edges get none.
    EXPECT_EQ(scene.geometry.thickShellQuads.size() / 4, 6u * 2 + 10) << "slabs and the outer walls";
    EXPECT_TRUE(scene.geometry.surfaceQuads.empty()) << "no element drawn thin as well";
    // Taken once.
    ThickGeometry again;
    // Accepting a result uses up its request, so even the latest number is refused a second time.
    EXPECT_FALSE(scene.PublishThickGeometry(jobs[1].first, std::move(again)));
}

TEST(View3DScene, GesturesMoveTheCameraTheWayTheMouseGoes) {
    auto plate = view_test::QuadPlate(4, 4, 1.0, 1.0);
    View3DScene scene;
    // With no rotation the model axes line up with the window's, which makes the expected
    // directions below easy to state.
    scene.camera.rotation = Quat{};
    scene.SetMeshData(plate.get(), 400, 400);

    // Pan: a quarter of the width with zoom 2 moves by 2 view units, right and up.
    scene.camera.zoom = 2.0f;
    // Window y runs downward, so going from 100 to 50 is a move up and gives a positive pan. It is
    // an eighth of the height, half the horizontal share, hence 1 against 2.
    scene.Pan(100, 100, 200, 50, 400, 400);
    EXPECT_FLOAT_EQ(scene.camera.pan[0], 2.0f);
    EXPECT_FLOAT_EQ(scene.camera.pan[1], 1.0f);
    scene.camera.pan[0] = scene.camera.pan[1] = 0.0f;
    scene.camera.zoom = 1.0f;

    // Rotate: dragging right turns the near side of the model to the right.
    const auto before = OnScreen(scene, 400, 400, 0.5f, 0.5f, 0.5f);
    scene.Rotate(200, 200, 240, 200, 400, 400);
    const auto after = OnScreen(scene, 400, 400, 0.5f, 0.5f, 0.5f);
    EXPECT_GT(after[0], before[0] + 1.0);
    EXPECT_NEAR(after[1], before[1], 1e-3);

    // The wheel: a larger zoom shows more, so the plate gets smaller.
    const float zoom = scene.camera.zoom;
    scene.ZoomStep(120);
    EXPECT_FLOAT_EQ(scene.camera.zoom, zoom * 1.1f);
    scene.ZoomStep(-120);
    // A step of zero takes the same branch as a negative one and multiplies by 0.9 too, which is
    // why 0.9 appears twice below. A step forth and one back do not cancel either: 1.1 x 0.9 =
    // 0.99.
    scene.ZoomStep(0);
    EXPECT_FLOAT_EQ(scene.camera.zoom, zoom * 1.1f * 0.9f * 0.9f);
}

TEST(View3DScene, TheMiddleButtonCentresOnTheNearestDrawnVertex) {
    auto plate = view_test::QuadPlate(4, 4, 1.0, 1.0);
    View3DScene scene;
    EXPECT_FALSE(scene.RecentreOn(10, 10, 400, 400));  // nothing drawn
    scene.camera.rotation = Quat{};
    scene.SetMeshData(plate.get(), 400, 400);
    // A leftover pan, to show that recentring removes it; otherwise the new target would not stand
    // in the middle of the window.
    scene.camera.pan[0] = 0.3f;
    const auto corner = OnScreen(scene, 400, 400, 0.75f, 0.25f, 0.0f);
    // The click is a few pixels off on purpose. The target must become the vertex itself, not the
    // point under the mouse.
    ASSERT_TRUE(scene.RecentreOn(static_cast<int>(corner[0]) + 3, static_cast<int>(corner[1]) - 2, 400, 400));
    EXPECT_FLOAT_EQ(scene.camera.target[0], 0.75f);
    EXPECT_FLOAT_EQ(scene.camera.target[1], 0.25f);
    EXPECT_EQ(scene.camera.pan[0], 0.0f);
}

TEST(View3DScene, AStandardViewIsReachedByAnimation) {
    auto plate = view_test::QuadPlate(2, 2, 1.0, 1.0);
    View3DScene scene;
    scene.SetMeshData(plate.get(), 400, 300);
    scene.camera.pan[0] = 0.7f;
    // A number that names no standard view gives an empty state, so callers must test it before
    // use.
    EXPECT_FALSE(scene.StandardViewState(20));
    const auto to = scene.StandardViewState(3);
    ASSERT_TRUE(to);
    // The state to reach drops the pan but keeps the user's zoom.
    EXPECT_EQ(to->pan[0], 0.0f);
    EXPECT_EQ(to->zoom, scene.camera.zoom);

    // The time is handed in by the caller, so the animation can be stepped here without waiting.
    scene.AnimateCameraTo(*to, 0);
    EXPECT_TRUE(scene.AdvanceCameraAnimation(50'000'000));
    EXPECT_GT(scene.camera.pan[0], 0.0f);
    EXPECT_LT(scene.camera.pan[0], 0.7f);
    // The step that reaches the end returns false and sets the final state exactly, so the pan is
    // compared with 0 without a tolerance.
    EXPECT_FALSE(scene.AdvanceCameraAnimation(210'000'000));
    EXPECT_FALSE(scene.CameraAnimating());
    EXPECT_EQ(scene.camera.pan[0], 0.0f);
    EXPECT_EQ(scene.camera.rotation.w, to->rotation.w);
}

TEST(View3DScene, APickModeEndsOnceAndHidesWhatIsNotDrawn) {
    View3DScene scene;
    int ended = 0;
    scene.BeginPick(PickTarget::SurfaceSet, false, [](const PickResult&) {}, [&] { ++ended; },
                    PickMethod::BoxSelect, 30.0);
    EXPECT_EQ(scene.pickTarget, PickTarget::SurfaceSet);
    EXPECT_EQ(scene.pickMethod, PickMethod::ByPicking);  // sets are always picked by a click
    EXPECT_EQ(scene.propagationAngle, 30.0);
    scene.display.showSurfaceElements = false;
    // Worked out from the current display flags at each call, so switching the elements back on
    // during a pick is noticed at once.
    EXPECT_TRUE(scene.IsPickTargetHidden());
    scene.display.showSurfaceElements = true;
    EXPECT_FALSE(scene.IsPickTargetHidden());

    // EndPick resets the pick state and hands the end callback back without calling it. The caller
    // runs it afterwards, when the scene is no longer picking.
    PickEndCallback end = scene.EndPick();
    ASSERT_TRUE(end);
    end();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(scene.pickTarget, PickTarget::None);
    EXPECT_FALSE(scene.onPick);
    EXPECT_FALSE(scene.EndPick());  // not picking: nothing to end

    // Both callbacks may be null. Faces are not a set, so the requested circle method is kept.
    scene.BeginPick(PickTarget::Faces, true, nullptr, nullptr, PickMethod::CircleSelect, 60.0);
    EXPECT_EQ(scene.pickMethod, PickMethod::CircleSelect);
    // Faces can belong to surface or volume elements, so they are hidden only when both kinds are
    // off, while a volume set depends on the volume flag alone.
    struct Case {
        PickTarget target;
        DisplayFlags display;
        bool hidden;
    } cases[] = {
        {PickTarget::Vertices, DisplayFlags{}, true},  // nodes are off by default
        {PickTarget::Lines, DisplayFlags{}, false},
        {PickTarget::Faces, [] { DisplayFlags d; d.showSurfaceElements = false; return d; }(), false},
        {PickTarget::Faces, [] { DisplayFlags d; d.showSurfaceElements = d.showVolumeElements = false; return d; }(),
         true},
        {PickTarget::VolumeSet, [] { DisplayFlags d; d.showVolumeElements = false; return d; }(), true},
    };
    for (const Case& c : cases) {
        // Target and flags are written directly, which is enough because the answer depends on
        // these two and needs no running pick.
        scene.pickTarget = c.target;
        scene.display = c.display;
        EXPECT_EQ(scene.IsPickTargetHidden(), c.hidden) << static_cast<int>(c.target);
    }
}

}  // namespace
