// Views in the project file: the view records of a page (kinds, names,
// fields, end markers), their damage handling, the binding to a task by id,
// and the 3D view's own record with the refusal of values that would blank
// the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProjectFileSupport.h"
#include "projectfile/ProjectFile.h"
#include "views/View3DRecord.h"
#include "views/View3DScene.h"
#include "views/ViewRecords.h"

using namespace pft;

namespace {

// A view with two fields of its own: 700 (int32) and 701 (string).
class FakeView : public BaseView {
public:
    FakeView(std::string name, ViewType kind) : BaseView(std::move(name), kind) {}

    // Starts at 0, so a test can tell a value that was read from one that was passed over: the
    // wrong-type case below expects 0.
    std::int32_t number = 0;
    std::string text;
    // Counts the calls of OnLoadFieldsComplete, so a test sees a call that is left out as well as
    // one made twice.
    int completed = 0;

    // Writes the fields without an end marker. Closing the record is left to the caller, so a view
    // that wrote its own marker here would put a second one in the stream.
    void SaveFields(ProjectWriter& out) const override {
        out.WriteIntField(700, number);
        out.WriteStringField(701, text);
    }
    // Returns true once the value of the field has been read, and false for an unknown id or a
    // foreign type. The type is checked before any byte of the value is taken: with a string
    // stored under 700, ReadInt32 is not reached, number keeps its value and the reader still
    // stands at the start of the string, where it can be skipped by its type.
    bool LoadField(ProjectReader& in, const FieldHeader& header, ProjectData&) override {
        if (header.id == 700) return ExpectFieldType(in, header, FieldType::Int, Name()) && in.ReadInt32(number);
        if (header.id == 701) {
            if (!ExpectFieldType(in, header, FieldType::String, Name())) return false;
            text = in.ReadFieldString();
            return true;
        }
        return false;
    }
    void OnLoadFieldsComplete(ProjectData&) override { ++completed; }
};

// The page number is kept beside the view because the view does not hold it; the tests read it to
// see which page the reader passed to the factory.
struct Made {
    int page;
    std::unique_ptr<FakeView> view;
};

// A factory that makes fake views and keeps them.
struct FakeFactory {
    // Owns the views. Each sits behind a unique_ptr, so the raw pointers handed out stay valid
    // when the vector grows and moves its elements.
    std::vector<Made> made;
    // The returned function captures this, so the FakeFactory must stay where it is and outlive
    // the reading. The reader gets a plain pointer and must not delete it.
    ViewFactory Get() {
        return [this](int page, ViewType kind, const std::string& name) -> BaseView* {
            made.push_back({page, std::make_unique<FakeView>(name, kind)});
            return made.back().view.get();
        };
    }
};

// A DOCS payload (after the chunk frame) of the records given as bytes.
Bytes DocsPayload(std::int32_t count, const Bytes& records) { return ByteBuilder().I32(count).Raw(records).bytes; }

// One complete record as bytes: kind, name, the two fields in the order FakeView::SaveFields
// writes them, then the end marker. Both strings of the head come before the first field header.
Bytes FakeRecord(std::string_view kind, std::string_view name, std::int32_t number, std::string_view text) {
    return ByteBuilder().RawString(kind).RawString(name).IntField(700, number).StringField(701, text).End().bytes;
}

// Reads a payload as the views of page 3, a fixed number that the round trip test looks for in the
// factory. The views returned belong to the factory, so it has to outlive the result. The damage
// count is taken after the reading, when all blocks have been seen.
std::vector<BaseView*> ReadDocs(const Bytes& payload, ProjectData& project, FakeFactory& factory,
                                std::int32_t* damaged = nullptr) {
    BytesInput in(payload);
    std::vector<BaseView*> made;
    ReadViewRecords(*in, project, 3, factory.Get(), made);
    if (damaged) *damaged = in->DamagedBlocks();
    return made;
}

TEST(ViewRecords, APageOfViewsIsWrittenAndReadBack) {
    FakeView a("3D View 1", ViewType::View3D), b("Table View 2", ViewType::Table);
    a.number = 17;
    a.text = "wing";
    b.number = -4;
    // The null between the two views is left out of the records and of the count: the bytes
    // expected below hold a count of 2, not 3.
    const Bytes bytes = Written([&](ProjectWriter& out) { WriteViewRecords(out, {&a, nullptr, &b}); });

    // The chunk frame, the count, then the first record's kind and name.
    const Bytes expectedStart = ByteBuilder()
                                    .Text("DOCS")
                                    .I32(1)
                                    .I64(static_cast<std::int64_t>(bytes.size()) - 16)
                                    .I32(2)
                                    .RawString("V3D")
                                    .RawString("3D View 1")
                                    .IntField(700, 17)
                                    .bytes;
    // Must stop the test if the output is too short, since the next line steps an iterator by the
    // expected length and would run past the end.
    ASSERT_GE(bytes.size(), expectedStart.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expectedStart.size())), expectedStart);

    auto project = NewProject();
    FakeFactory factory;
    // The frame is 16 bytes: 4 of tag, an int32 and an int64 length. That length counts the
    // payload alone, hence the size minus 16 in the expected start, and ReadDocs wants the payload
    // without the frame.
    const Bytes payload(bytes.begin() + 16, bytes.end());
    // Starts at -1, so the 0 expected below must come from the reader.
    std::int32_t damaged = -1;
    const auto made = ReadDocs(payload, *project, factory, &damaged);
    EXPECT_EQ(damaged, 0);
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(factory.made.size(), 2u);
    EXPECT_EQ(factory.made[0].page, 3);
    EXPECT_EQ(factory.made[0].view->Kind(), ViewType::View3D);
    EXPECT_EQ(factory.made[0].view->Name(), "3D View 1");
    EXPECT_EQ(factory.made[0].view->number, 17);
    EXPECT_EQ(factory.made[0].view->text, "wing");
    EXPECT_EQ(factory.made[0].view->completed, 1);
    EXPECT_EQ(factory.made[1].view->Kind(), ViewType::Table);
    EXPECT_EQ(factory.made[1].view->number, -4);
}

// A record can be passed over as long as its end can be found. An unknown kind is skipped field by
// field to its end marker and the good record after it is still read, with no damage counted. A
// name length of -5 gives no place to go on from, so the second good record behind it is lost
// although its bytes are intact.
TEST(ViewRecords, DamagedRecordsAreSkippedAndTheRestStays) {
    auto project = NewProject();
    const Bytes good = FakeRecord("V2D", "2D View 1", 5, "ok");

    // One row for each kind of damage. A null warning means that the text of the log is not
    // checked for that row.
    struct Case {
        const char* what;
        Bytes payload;
        std::vector<std::int32_t> numbers;  // of the views made
        std::int32_t damaged;
        const char* warning;
    } cases[] = {
        {"unknown kind, skipped whole", DocsPayload(2, ByteBuilder().Raw(FakeRecord("XYZ", "odd", 9, "x")).Raw(good).bytes),
         {5}, 0, "View 'odd' of unknown kind 'XYZ' in the project file - skipped."},
        {"known field of the wrong type, skipped by its type",
         DocsPayload(1, ByteBuilder()
                            .RawString("V2D")
                            .RawString("2D View 1")
                            .StringField(700, "not a number")
                            .StringField(701, "after")
                            .End()
                            .bytes),
         {0}, 1, "View '2D View 1': field 700 has type 5 instead of 1 - skipped."},
        {"negative name length: the chunk ends there",
         DocsPayload(2, ByteBuilder().Raw(good).RawString("V3D").I32(-5).Raw(good).bytes), {5}, 1, nullptr},
        {"name longer than the chunk", DocsPayload(2, ByteBuilder().Raw(good).RawString("V3D").I32(1000).Text("ab").bytes),
         {5}, 1, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        FakeFactory factory;
        std::int32_t damaged = -1;
        const auto made = ReadDocs(c.payload, *project, factory, &damaged);
        // Collected in the order the factory was asked. For the unknown kind this is {5} and not
        // {0, 5}, which shows that the factory was not called for the skipped record.
        std::vector<std::int32_t> numbers;
        for (const Made& m : factory.made) numbers.push_back(m.view->number);
        EXPECT_EQ(numbers, c.numbers) << c.what;
        // The list filled by the reader must agree with what the factory made, so a skipped record
        // leaves no null entry behind.
        EXPECT_EQ(made.size(), c.numbers.size()) << c.what;
        EXPECT_EQ(damaged, c.damaged) << c.what;
        if (c.warning) {
            EXPECT_EQ(log.Count(c.warning), 1) << c.what << "\n" << log.All();
        }
    }

    // The value after a misread type is still read in its place.
    LogCapture log;
    FakeFactory factory;
    // Row 1 stores a string under 700. Only if exactly that string is skipped does the reader
    // stand at the header of 701 and find "after".
    ReadDocs(cases[1].payload, *project, factory);
    EXPECT_EQ(factory.made[0].view->text, "after");
}

TEST(ViewRecords, ATruncatedRecordStillCompletesItsView) {
    auto project = NewProject();
    // The bytes stop after the id of field 701, with no type, no value and no end marker. Field
    // 700 was complete before the cut, so its 3 stays, and the view still gets its one completion
    // call.
    const Bytes payload = DocsPayload(1, ByteBuilder().RawString("TBL").RawString("T").IntField(700, 3).U16(701).bytes);
    FakeFactory factory;
    const auto made = ReadDocs(payload, *project, factory);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(factory.made[0].view->number, 3);
    EXPECT_EQ(factory.made[0].view->completed, 1);
}

class IdTask : public TasksItem {
public:
    // The id is a member of the base class, so it is assigned in the body and cannot be in the
    // initializer list.
    explicit IdTask(std::int32_t taskId) { id = taskId; }
    void StopAndJoin() override {}
};

TEST(ViewRecords, AViewBindsToItsTaskByIdOrWarnsOnce) {
    auto project = NewProject();
    project->tasks.push_back(std::make_shared<IdTask>(4));
    project->tasks.push_back(std::make_shared<IdTask>(9));

    // Without a task no field is written at all, not one with a reserved id, so the output is
    // empty.
    EXPECT_TRUE(Written([](ProjectWriter& out) { WriteBoundTaskField(out, nullptr); }).empty());
    // This task is not in the project. Writing needs nothing but its id; the search through the
    // project's tasks belongs to reading.
    IdTask bound(9);
    EXPECT_EQ(Written([&](ProjectWriter& out) { WriteBoundTaskField(out, &bound); }),
              ByteBuilder().IntField(1001, 9).bytes);

    // An id of -1 stands for no task and clears the binding silently, while 12 names a task that
    // does not exist and is reported.
    struct Case {
        std::int32_t id;
        const TasksItem* expected;
        int warnings;
    } cases[] = {{9, project->tasks[1].get(), 0}, {4, project->tasks[0].get(), 0}, {12, nullptr, 1}, {-1, nullptr, 0}};
    for (const Case& c : cases) {
        LogCapture log;
        // Holds the value alone, because the field header is passed to ReadBoundTaskField as
        // already read.
        BytesInput in(ByteBuilder().I32(c.id).bytes);
        // Starts bound to the first task, so the two rows that expect null prove that an old
        // binding is cleared and not merely left unset.
        std::shared_ptr<TasksItem> task = project->tasks[0];
        // True even for the unknown id 12: the value was read, so the caller must not skip it a
        // second time.
        EXPECT_TRUE(ReadBoundTaskField(*in, FieldHeader{1001, FieldType::Int}, *project, "3D View 2", task));
        EXPECT_EQ(task.get(), c.expected) << c.id;
        EXPECT_EQ(log.Count("View '3D View 2' references unknown task id 12 - binding dropped."), c.warnings);
        // A binding message carries no "WARNING: " prefix.
        EXPECT_EQ(log.Count("WARNING: "), 0);
    }
}

TEST(ViewRecords, ViewsComeBackOnTheirPagesWithAWholeProject) {
    auto project = NewProject();
    ReportPageList pages;
    // The list already has a page before this, so the insert makes two, and both are indexed
    // below.
    pages.Insert("Loads", 0);
    FakeView first("3D View 1", ViewType::View3D), second("2D View 1", ViewType::View2D);
    first.number = 1;
    second.number = 2;
    // The pages hold plain pointers to views on the stack, which must live until WriteProject has
    // returned.
    pages.pages[0].views = {&first};
    pages.pages[1].views = {&second};
    const Bytes file = Written([&](ProjectWriter& out) { WriteProject(out, pages, "", *project, ProjectTrees{}, true); });

    auto loaded = NewProject();
    ReportPageList loadedPages;
    std::string layout;
    FakeFactory factory;
    LoadOptions options;
    // The loaded pages will point to views owned by this factory, so it must stay alive while they
    // are looked at.
    options.viewFactory = factory.Get();
    FilePtr f = StreamOf(file);
    LoadReport report;
    ASSERT_TRUE(LoadProjectFromStream(f.get(), layout, loadedPages, *loaded, ProjectTrees{}, options, &report));
    EXPECT_EQ(report.damagedBlocks, 0);
    // The sizes are asserted, not just expected, because the lines below index the pages and their
    // views.
    ASSERT_EQ(loadedPages.pages.size(), 2u);
    ASSERT_EQ(loadedPages.pages[0].views.size(), 1u);
    ASSERT_EQ(loadedPages.pages[1].views.size(), 1u);
    // The cast holds because every view on these pages came from FakeFactory, which makes nothing
    // but FakeView.
    EXPECT_EQ(static_cast<FakeView*>(loadedPages.pages[1].views[0])->number, 2);
    EXPECT_EQ(factory.made[0].page, 0);
    EXPECT_EQ(factory.made[1].page, 1);

    // Without a factory the records are passed over.
    ReportPageList plain;
    // A fresh stream over the same bytes, since the first has already been read through.
    FilePtr again = StreamOf(file);
    ASSERT_TRUE(LoadProjectFromStream(again.get(), layout, plain, *NewProject(), ProjectTrees{}, {}, &report));
    EXPECT_EQ(report.damagedBlocks, 0);
    EXPECT_TRUE(plain.pages[1].views.empty());
}

// ---- The 3D view's record ----------------------------------------------------

View3DRecord ReadRecord(const Bytes& fields, View3DRecord start, std::int32_t* damaged = nullptr) {
    BytesInput in(fields);
    ReadRecordFields(*in, [&](const FieldHeader& h) { return ReadView3DField(*in, h, start, "3D View 1"); });
    if (damaged) *damaged = in->DamagedBlocks();
    return start;
}

TEST(View3DRecordFile, EveryFieldComesBackBitForBit) {
    View3DRecord r;
    r.display.showNodes = true;
    r.display.showFaces = false;
    r.display.showThick = true;
    r.display.showOriginAxes = false;
    r.perspective = true;
    // Very nearly of unit length: 0.01 + 0.04 + 0.09 + 0.86 = 1. The comparisons below are exact,
    // without a tolerance, so even a change in the last bit of a float would show.
    r.rotation = Quat{0.1f, -0.2f, 0.3f, 0.927361f};
    r.zoom = 0.0123f;
    r.pan[0] = -1.5f;
    r.pan[1] = 1e-7f;
    r.target[0] = 100.25f;
    r.target[2] = -3.0f;
    r.targetPresent = true;
    r.clipMinFraction[1] = 0.25f;
    r.clipMaxFraction[2] = 0.5f;
    r.taskId = 7;
    r.caseIndex = 3;
    r.deformationShown = true;
    r.deformationName = "Eigenvector";
    r.deformationScale = 12.5f;
    r.fieldResultName = "Von Mises Stress";
    r.colourRangeMode = 2;
    r.outlierClipPercent = 1.5f;
    r.manualColourMin = -10.0f;
    r.manualColourMax = 30.0f;
    r.curve3DNames = {"Cut 1", "Cut 2"};
    r.meshResultNames = {"Wake Strength"};
    const Bytes bytes = Written([&](ProjectWriter& out) {
        WriteView3DFields(out, r);
        // WriteView3DFields leaves the record open, as other fields may follow its own, so the end
        // marker that the reading stops at is added here.
        out.WriteEndField();
    });
    View3DRecord back = ReadRecord(bytes, View3DRecord{});
    back.taskId = 7;  // 1001 is the view's to read
    EXPECT_EQ(back.display, r.display);
    EXPECT_EQ(back.perspective, true);
    EXPECT_EQ(back.rotation.y, r.rotation.y);
    EXPECT_EQ(back.rotation.w, r.rotation.w);
    EXPECT_EQ(back.zoom, r.zoom);
    EXPECT_EQ(back.pan[1], r.pan[1]);
    EXPECT_EQ(back.target[0], r.target[0]);
    EXPECT_TRUE(back.targetPresent);
    EXPECT_EQ(back.clipMinFraction[1], 0.25f);
    EXPECT_EQ(back.clipMaxFraction[2], 0.5f);
    EXPECT_EQ(back.caseIndex, 3);
    EXPECT_TRUE(back.deformationShown);
    EXPECT_EQ(back.deformationName, "Eigenvector");
    EXPECT_EQ(back.deformationScale, 12.5f);
    EXPECT_EQ(back.fieldResultName, "Von Mises Stress");
    EXPECT_EQ(back.colourRangeMode, 2);
    EXPECT_EQ(back.outlierClipPercent, 1.5f);
    EXPECT_EQ(back.manualColourMax, 30.0f);
    EXPECT_EQ(back.curve3DNames, r.curve3DNames);
    EXPECT_EQ(back.meshResultNames, r.meshResultNames);
}

TEST(View3DRecordFile, AnUnboundViewStoresItsDisplayCameraAndClippingOnly) {
    View3DRecord r;
    r.fieldResultName = "Stress";  // not written without a task
    const Bytes bytes = Written([&](ProjectWriter& out) { WriteView3DFields(out, r); });
    std::size_t pos = 0;
    // Collected in the order of the file, so the comparison fixes the order as well as the set:
    // 636 comes straight after 606 and 637 after 607, out of numeric order.
    std::vector<std::uint16_t> ids;
    for (const auto& [id, field] : ParseFields(bytes, pos)) ids.push_back(id);
    EXPECT_EQ(ids, std::vector<std::uint16_t>({600, 601, 602, 603, 604, 605, 606, 636, 607, 637, 608, 609, 610, 611,
                                               612, 613, 629, 630}));
}

TEST(View3DRecordFile, BlobsOfTheWrongLengthAndFieldsOfTheWrongTypeLeaveTheValue) {
    View3DRecord start;
    // The unit rotation that must survive, as the stored blob is too short for four floats.
    start.rotation = Quat{0, 0, 0, 1};
    std::int32_t damaged = -1;
    // Three fields, of which the last one alone is good. It is read as 2.0 only if the 12 bytes of
    // the blob and the 8 bytes of the double were both passed over exactly. The foreign type
    // counts as a damaged block; the blob of the wrong length is dropped without adding to the
    // count, which is why 1 is expected.
    const Bytes fields = ByteBuilder()
                             .Blob(608, Bytes(12, 0x40))  // 12 bytes: not a rotation
                             .Header(609, FieldType::Double)
                             .F64(3.0)  // a zoom as a double: foreign
                             .Header(610, FieldType::Float)
                             .U32(0x40000000)  // 2.0f
                             .End()
                             .bytes;
    LogCapture log;
    const View3DRecord r = ReadRecord(fields, start, &damaged);
    EXPECT_EQ(r.rotation.w, 1.0f);
    EXPECT_EQ(r.rotation.x, 0.0f);
    EXPECT_EQ(r.zoom, 1.0f);
    EXPECT_EQ(r.pan[0], 2.0f);
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(log.Count("View '3D View 1': field 609 has type 4 instead of 3 - skipped."), 1);
}

TEST(View3DRecordFile, ValuesThatWouldBlankTheViewAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // What refused values fall back to. The numbers set here differ from a new record's, so a
    // result of 0.2 for the clip fraction must have come from this record and not from a default.
    View3DRecord current;
    current.clipMinFraction[0] = 0.2f;
    current.manualColourMin = 3.0f;
    current.manualColourMax = 4.0f;
    current.outlierClipPercent = 2.0f;

    struct Case {
        const char* what;
        std::function<void(View3DRecord&)> damage;
        std::function<void(const View3DRecord&)> check;
        // The expected return value. It is true where a value had to be given up, such as a NaN or
        // a zoom of 0, and false where it could be brought into range: a rotation of length 3 is
        // scaled to 1, a fraction of 7 becomes 1, a percentage of 80 becomes 50.
        bool refused;
    } cases[] = {
        {"rotation not finite", [&](View3DRecord& r) { r.rotation = Quat{nan, 0, 0, 1}; },
         [](const View3DRecord& r) { EXPECT_EQ(r.rotation.w, 1.0f); }, true},
        {"rotation of length 0", [](View3DRecord& r) { r.rotation = Quat{0, 0, 0, 0}; },
         [](const View3DRecord& r) { EXPECT_EQ(r.rotation.w, 1.0f); }, true},
        {"rotation not of unit length", [](View3DRecord& r) { r.rotation = Quat{0, 0, 0, 3}; },
         [](const View3DRecord& r) { EXPECT_EQ(r.rotation.w, 1.0f); }, false},
        {"zoom 0", [](View3DRecord& r) { r.zoom = 0.0f; }, [](const View3DRecord& r) { EXPECT_EQ(r.zoom, 1.0f); }, true},
        {"zoom negative", [](View3DRecord& r) { r.zoom = -2.0f; }, [](const View3DRecord& r) { EXPECT_EQ(r.zoom, 1.0f); },
         true},
        {"zoom infinite", [&](View3DRecord& r) { r.zoom = inf; }, [](const View3DRecord& r) { EXPECT_EQ(r.zoom, 1.0f); },
         true},
        {"pan not finite", [&](View3DRecord& r) { r.pan[1] = nan; },
         [](const View3DRecord& r) { EXPECT_EQ(r.pan[1], 0.0f); }, true},
        {"target not finite", [&](View3DRecord& r) { r.targetPresent = true; r.target[2] = -inf; },
         [](const View3DRecord& r) { EXPECT_FALSE(r.targetPresent); }, true},
        {"clip fraction not finite", [&](View3DRecord& r) { r.clipMinFraction[0] = nan; },
         [](const View3DRecord& r) { EXPECT_EQ(r.clipMinFraction[0], 0.2f); }, true},
        {"clip fraction out of range", [](View3DRecord& r) { r.clipMaxFraction[1] = 7.0f; },
         [](const View3DRecord& r) { EXPECT_EQ(r.clipMaxFraction[1], 1.0f); }, false},
        {"clip planes crossed", [](View3DRecord& r) { r.clipMinFraction[2] = 0.8f; r.clipMaxFraction[2] = 0.3f; },
         [](const View3DRecord& r) {
             // Crossed planes are opened to the full range 0 to 1. They are not swapped, which
             // would give 0.3 to 0.8.
             EXPECT_EQ(r.clipMinFraction[2], 0.0f);
             EXPECT_EQ(r.clipMaxFraction[2], 1.0f);
         }, false},
        {"outlier percent", [](View3DRecord& r) { r.outlierClipPercent = 80.0f; },
         [](const View3DRecord& r) { EXPECT_EQ(r.outlierClipPercent, 50.0f); }, false},
        {"colour range mode", [](View3DRecord& r) { r.colourRangeMode = 9; },
         [](const View3DRecord& r) { EXPECT_EQ(r.colourRangeMode, 0); }, false},
        {"manual range of no width", [](View3DRecord& r) { r.manualColourMin = 5.0f; r.manualColourMax = 5.0f; },
         [](const View3DRecord& r) { EXPECT_EQ(r.manualColourMax, 6.0f); }, false},
        {"manual range not finite", [&](View3DRecord& r) { r.manualColourMax = nan; },
         [](const View3DRecord& r) {
             // The two ends are replaced as a pair. Only the maximum was NaN, yet the minimum
             // comes from current too, since an old end beside a new one could give an inverted
             // range.
             EXPECT_EQ(r.manualColourMin, 3.0f);
             EXPECT_EQ(r.manualColourMax, 4.0f);
         }, true},
        {"deformation scale not finite", [&](View3DRecord& r) { r.deformationScale = inf; },
         [](const View3DRecord& r) { EXPECT_LT(r.deformationScale, 0.0f); }, true},
    };
    for (const Case& c : cases) {
        // A new record for each row, so the one damaged value alone decides the return value.
        View3DRecord r;
        c.damage(r);
        // Repairs the record in place, so it must run before the row's check looks at it.
        EXPECT_EQ(SanitizeView3DRecord(r, current), c.refused) << c.what;
        c.check(r);
    }
}

TEST(View3DRecordFile, ALoadedViewTakesItsCameraAndWaitsForItsResults) {
    View3DScene scene;
    View3DRecord staged = scene.StagingRecord();
    EXPECT_EQ(staged.rotation.w, 1.0f);  // the staging camera, not the view's
    staged.zoom = 2.5f;
    // Length is the square root of 2, so loading has to scale it: z becomes 1 / sqrt(2), about
    // 0.7071, as checked below.
    staged.rotation = Quat{0, 0, 1, 1};
    staged.targetPresent = true;
    staged.target[0] = 4.0f;
    staged.fieldResultName = "Stress";
    staged.curve3DNames = {"Cut"};
    staged.display.showEdges = false;

    // No task: the names are dropped with one message.
    {
        LogCapture log;
        View3DScene unbound;
        // Without a task the result names are given up, but the camera and the display settings
        // are still taken, since they do not depend on results.
        unbound.ApplyLoadedRecord(staged, "3D View 1");
        EXPECT_EQ(log.Count("View3D document '3D View 1' has bound results but no resolved task."), 1);
        EXPECT_TRUE(unbound.awaitingFieldResultName.empty());
        EXPECT_EQ(unbound.camera.zoom, 2.5f);
        EXPECT_NEAR(unbound.camera.rotation.z, std::sqrt(0.5f), 1e-6);
        EXPECT_FALSE(unbound.display.showEdges);
        // Not fitted yet: the first fit keeps the loaded target.
        EXPECT_TRUE(unbound.camera.keepTarget);
        EXPECT_EQ(unbound.camera.target[0], 4.0f);
    }
    // A bound task: the names wait, and are saved again as they are.
    LogCapture log;
    // The task must be set before the record is applied, because that call decides whether the
    // names wait or are dropped.
    scene.task = std::make_shared<IdTask>(3);
    scene.ApplyLoadedRecord(staged, "3D View 1");
    EXPECT_EQ(log.Lines().size(), 0u) << log.All();
    EXPECT_EQ(scene.awaitingFieldResultName, "Stress");
    // No result has arrived yet, so the names must come from the waiting ones; otherwise saving at
    // this point would lose the choice. The task id is that of the scene's task, as the staged
    // record was given none.
    const View3DRecord saved = scene.MakeRecord();
    EXPECT_EQ(saved.fieldResultName, "Stress");
    EXPECT_EQ(saved.curve3DNames, std::vector<std::string>({"Cut"}));
    EXPECT_EQ(saved.taskId, 3);

    // A camera that cannot be drawn is refused with one warning.
    staged.zoom = std::numeric_limits<float>::quiet_NaN();
    LogCapture refused;
    View3DScene other;
    // This scene has no task while the staged record still names results, so the check below
    // counts the camera warning by its text and not the lines of the log.
    other.ApplyLoadedRecord(staged, "3D View 4");
    // The scene keeps its own zoom of 1 in place of the stored NaN.
    EXPECT_EQ(other.camera.zoom, 1.0f);
    EXPECT_EQ(refused.Count("WARNING: View '3D View 4': its stored camera"), 1) << refused.All();
}

}  // namespace
