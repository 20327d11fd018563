// The mesh store through its public interface: numbering, refusals, sets,
// maps, face sets, deletion, copies, clearing, pointer lifetime, OBJ export.
#include "TestMesh.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace lattisor_test;

namespace {

// Turns a pointer and count from a getter into a vector that can be compared and printed whole. A
// null pointer becomes an empty vector, so a null result and an empty set look alike here; tests
// that care about the difference check the pointer separately.
std::vector<int> ints(const int* p, int n) { return p ? std::vector<int>(p, p + n) : std::vector<int>{}; }

using V = std::vector<int>;
using VV = std::vector<std::vector<int>>;

}  // namespace

TEST(LattisorLibrary, FactoriesVersionAndBuildDate) {
    MeshPtr m = newMesh();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetNumberOfVertexElements(), 0);
    EXPECT_EQ(m->GetNumberOfLineElements(), 0);
    EXPECT_EQ(m->GetNumberOfSurfaceElements(), 0);
    EXPECT_EQ(m->GetNumberOfVolumeElements(), 0);
    EXPECT_EQ(m->GetNumberOfFaceSets(), 0);
    // The text of a new mesh is an empty string and not null. expectRefusals leans on the same
    // starting state, so that any text it sees later comes from the call under test.
    EXPECT_STREQ(m->GetErrorMessage(), "");
    // Empty but valid arrays are never null.
    EXPECT_NE(m->GetVertexElementsDefinition(), nullptr);
    EXPECT_NE(m->GetLineElementsDefinition(), nullptr);

    EXPECT_GT(std::strlen(Lattisor::GetLattisorVersion()), 0u);
    EXPECT_NE(Lattisor::GetLattisorSubversion(), nullptr);
    // Room for eight digits and a terminator. The zero fill means strlen finds an end even if just
    // the eight digits are written.
    char date[9] = {};
    Lattisor::GetLattisorBuildDate(date);
    // An assertion that stops the test, because the parsing below reads positions 4 to 7.
    ASSERT_EQ(std::strlen(date), 8u) << date;
    for (char c : std::string(date)) EXPECT_TRUE(c >= '0' && c <= '9') << date;
    // The layout is four digits of year, two of month and two of day: "20240307" gives month 0 *
    // 10 + 3 = 3 and day 0 * 10 + 7 = 7.
    const int month = (date[4] - '0') * 10 + (date[5] - '0');
    const int day = (date[6] - '0') * 10 + (date[7] - '0');
    EXPECT_TRUE(month >= 1 && month <= 12) << date;
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
    // Both calls must accept null quietly. There is no result to check, so the test passes simply
    // by getting past them.
    Lattisor::GetLattisorBuildDate(nullptr);
    Lattisor::DeleteLattisor(nullptr);
}

// Every operation that makes an element or a set appends it: its index is the
// count minus one, and it reads back as given.
TEST(LattisorNumbering, EveryCreatorAppends) {
    // One row per creating operation. The test loop takes the count before the call as the index
    // the new item must get, then hands that index to readBack.
    struct Creator {
        const char* name;
        std::function<int(ILattisor&)> call;  // returns the status or the new index
        std::function<int(const ILattisor&)> count;
        // The set creators return the index of the new set, while the Add operations return the
        // status 0. The loop picks the expected result by this flag.
        bool returnsIndex;
        std::function<void(const ILattisor&, int)> readBack;  // checks the new item
    };
    // The lists are neither ascending nor start at 0, so a store that sorted members or mixed up
    // positions and indices would fail the read back. The lambdas capture them by reference, so
    // they must stay alive as long as the table.
    const int vset[] = {5, 1};
    const int lset[] = {3};
    const int sset[] = {2, 0};
    const int oset[] = {1};
    const std::vector<Creator> creators = {
        {"AddVertexElement", [](ILattisor& m) { return m.AddVertexElement(7.5, -2.0, 1e-3); },
         [](const ILattisor& m) { return m.GetNumberOfVertexElements(); }, false,
         [](const ILattisor& m, int i) {
             // Coordinates lie in one flat array, three doubles per vertex, so vertex i starts at
             // 3 * i. The comparison is exact because storing must not alter the values.
             const double* p = m.GetVertexElementsDefinition() + 3 * i;
             EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{7.5, -2.0, 1e-3}));
         }},
        {"AddLineElement", [](ILattisor& m) { return m.AddLineElement(12, 4); },
         [](const ILattisor& m) { return m.GetNumberOfLineElements(); }, false,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(ints(m.GetLineElementDefinition(i), 2), (V{12, 4}));
             // The same line seen through the flat array of all lines, two indices each. Both
             // views must agree.
             EXPECT_EQ(ints(m.GetLineElementsDefinition() + 2 * i, 2), (V{12, 4}));
         }},
        {"AddTriaSurfaceElement", [](ILattisor& m) { return m.AddTriaSurfaceElement(9, 10, 11); },
         [](const ILattisor& m) { return m.GetNumberOfSurfaceElements(); }, false,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(m.GetSurfaceElementType(i), 0);
             // A surface definition is read as four slots whatever its type; a triangle fills the
             // last one with -1.
             EXPECT_EQ(ints(m.GetSurfaceElementDefinition(i), 4), (V{9, 10, 11, -1}));
         }},
        {"AddQuadSurfaceElement", [](ILattisor& m) { return m.AddQuadSurfaceElement(0, 4, 5, 1); },
         [](const ILattisor& m) { return m.GetNumberOfSurfaceElements(); }, false,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(m.GetSurfaceElementType(i), 1);
             EXPECT_EQ(ints(m.GetSurfaceElementDefinition(i), 4), (V{0, 4, 5, 1}));
         }},
        {"AddBrickVolumeElement", [](ILattisor& m) { return m.AddBrickVolumeElement(1, 8, 9, 2, 5, 10, 12, 6); },
         [](const ILattisor& m) { return m.GetNumberOfVolumeElements(); }, false,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(m.GetVolumeElementType(i), 0);
             // The nodes need not form a sensible brick. They have to be distinct and below 13,
             // the fixture's vertex count, to be accepted.
             EXPECT_EQ(ints(m.GetVolumeElementDefinition(i), 8), (V{1, 8, 9, 2, 5, 10, 12, 6}));
         }},
        {"AddWedgeVolumeElement", [](ILattisor& m) { return m.AddWedgeVolumeElement(0, 1, 3, 4, 5, 7); },
         [](const ILattisor& m) { return m.GetNumberOfVolumeElements(); }, false,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(m.GetVolumeElementType(i), 1);
             // Volume definitions have eight slots. A wedge uses six and pads with two -1 entries,
             // and a tetrahedron uses four and pads with four.
             EXPECT_EQ(ints(m.GetVolumeElementDefinition(i), 8), (V{0, 1, 3, 4, 5, 7, -1, -1}));
         }},
        {"AddTetraVolumeElement", [](ILattisor& m) { return m.AddTetraVolumeElement(5, 6, 7, 11); },
         [](const ILattisor& m) { return m.GetNumberOfVolumeElements(); }, false,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(m.GetVolumeElementType(i), 2);
             EXPECT_EQ(ints(m.GetVolumeElementDefinition(i), 8), (V{5, 6, 7, 11, -1, -1, -1, -1}));
         }},
        {"CreateVertexElementSet", [&](ILattisor& m) { return m.CreateVertexElementSet(vset, 2); },
         [](const ILattisor& m) { return m.GetNumberOfVertexElementSets(); }, true,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(ints(m.GetVertexElementSetElements(i), m.GetNumberOfVertexElementsInSet(i)), (V{5, 1}));
         }},
        {"CreateLineElementSet", [&](ILattisor& m) { return m.CreateLineElementSet(lset, 1); },
         [](const ILattisor& m) { return m.GetNumberOfLineElementSets(); }, true,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(ints(m.GetLineElementSetElements(i), m.GetNumberOfLineElementsInSet(i)), (V{3}));
         }},
        {"CreateSurfaceElementSet", [&](ILattisor& m) { return m.CreateSurfaceElementSet(sset, 2); },
         [](const ILattisor& m) { return m.GetNumberOfSurfaceElementSets(); }, true,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(ints(m.GetSurfaceElementSetElements(i), m.GetNumberOfSurfaceElementsInSet(i)), (V{2, 0}));
         }},
        {"CreateVolumeElementSet", [&](ILattisor& m) { return m.CreateVolumeElementSet(oset, 1); },
         [](const ILattisor& m) { return m.GetNumberOfVolumeElementSets(); }, true,
         [](const ILattisor& m, int i) {
             EXPECT_EQ(ints(m.GetVolumeElementSetElements(i), m.GetNumberOfVolumeElementsInSet(i)), (V{1}));
         }},
        {"CreateFaceSet", [](ILattisor& m) { return m.CreateFaceSet(); },
         [](const ILattisor& m) { return m.GetNumberOfFaceSets(); }, true,
         [](const ILattisor& m, int i) { EXPECT_EQ(m.GetNumberOfFacesInSet(i), 0); }},
    };
    for (const auto& c : creators) {
        SCOPED_TRACE(c.name);
        // Each creator gets a mesh of its own, so the indices used in one row do not depend on the
        // rows before it.
        MeshPtr m = mixedMesh();
        // On the mixed mesh and again after it, so the index is not just 0.
        for (int round = 0; round < 2; ++round) {
            // The count before the call is also the index the new item must receive. For
            // CreateVertexElementSet it is 3 in the first round and 4 in the second.
            const int count = c.count(*m);
            const int result = c.call(*m);
            // Stops here if nothing was appended, since readBack would otherwise ask for an item
            // that does not exist.
            ASSERT_EQ(c.count(*m), count + 1);
            EXPECT_EQ(result, c.returnsIndex ? count : 0);
            c.readBack(*m, count);
        }
    }
}

namespace {

// A refused call: the result says so, the text names the operation and the
// mesh is exactly as before.
struct Refused {
    // The error text must begin with this name, so it has to be spelled exactly like the operation
    // called.
    const char* operation;
    std::function<bool(ILattisor&)> failed;  // true when the result signals failure
};

// Runs each case on a fresh mesh and checks result, text and contents. With mustMention set, each
// text must also contain that string; left null, the extra check is skipped.
void expectRefusals(const std::vector<Refused>& cases, const char* mustMention = nullptr) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The same operation appears in many rows, so the trace adds the row's position, counted
        // from 0, to tell them apart.
        SCOPED_TRACE(testing::Message() << c.operation << " (case " << i << ")");
        MeshPtr m = mixedMesh();
        // Proves that building the fixture left no error behind. Otherwise an old text could pass
        // for the one this call should set.
        ASSERT_STREQ(m->GetErrorMessage(), "");
        const Snapshot before = snapshot(*m);
        // A soft check, so that the text and the contents are still examined when the call wrongly
        // succeeds.
        EXPECT_TRUE(c.failed(*m));
        const std::string text = m->GetErrorMessage();
        EXPECT_TRUE(text.starts_with(c.operation)) << text;
        // The two extra characters allow for a separator after the name, so at least one character
        // of actual explanation must follow.
        EXPECT_GT(text.size(), std::strlen(c.operation) + 2) << text;
        if (mustMention) {
            EXPECT_NE(text.find(mustMention), std::string::npos) << text;
        }
        // Queries are held to this as well as changes. For list arguments it also shows that the
        // valid entries before a bad one were not applied.
        EXPECT_TRUE(snapshot(*m) == before);
    }
}

}  // namespace

TEST(LattisorRefusals, BadArgumentsChangeNothingAndSayWhy) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These three are static so that lambdas without a capture can use them as output arguments.
    // Several rows share them; no row reads what another left there.
    static int buffer[64];
    static const int* out = nullptr;
    static int count = 0;
    // The first entry is valid and the second is one past the last of the 13 vertices, 0 to 12. An
    // operation that checked just the first entry, or applied entries as it went, would be caught.
    const int bad13[] = {0, 13};
    const int minus1[] = {-1};
    // What counts as failure depends on the return type: nonzero for a status, negative for a
    // count or new index, null for a pointer. The type getters answer with a number just past
    // their valid codes, 2 for surfaces and face sources, 3 for volumes. Rows on out-of-range
    // indices use both ends, -1 and the fixture's count.
    const std::vector<Refused> cases = {
        // vertex elements
        {"ReserveVertexElements", [](ILattisor& m) { return m.ReserveVertexElements(-1) != 0; }},
        {"AddVertexElement", [=](ILattisor& m) { return m.AddVertexElement(nan, 0, 0) != 0; }},
        {"AddVertexElement", [=](ILattisor& m) { return m.AddVertexElement(0, 0, inf) != 0; }},
        {"AddVertexElement", [=](ILattisor& m) { return m.AddVertexElement(0, -inf, 0) != 0; }},
        {"ModifyVertexElement", [](ILattisor& m) { return m.ModifyVertexElement(-1, 0, 0, 0) != 0; }},
        {"ModifyVertexElement", [](ILattisor& m) { return m.ModifyVertexElement(13, 0, 0, 0) != 0; }},
        {"ModifyVertexElement", [=](ILattisor& m) { return m.ModifyVertexElement(0, 0, nan, 0) != 0; }},
        {"GetNumberOfVertexElementsInSet", [](ILattisor& m) { return m.GetNumberOfVertexElementsInSet(3) < 0; }},
        {"GetNumberOfVertexElementsInSet", [](ILattisor& m) { return m.GetNumberOfVertexElementsInSet(-1) < 0; }},
        {"GetVertexElementSetElements", [](ILattisor& m) { return m.GetVertexElementSetElements(3) == nullptr; }},
        {"GetVertexElementSetElements", [](ILattisor& m) { return m.GetVertexElementSetElements(0, 4) == nullptr; }},
        {"GetVertexElementSetElements", [](ILattisor& m) { return m.GetVertexElementSetElements(0, -1) == nullptr; }},
        {"CreateVertexElementSet", [=](ILattisor& m) { return m.CreateVertexElementSet(minus1, 1) < 0; }},
        {"CreateVertexElementSet", [=](ILattisor& m) { return m.CreateVertexElementSet(bad13, 2) < 0; }},
        {"CreateVertexElementSet", [](ILattisor& m) { return m.CreateVertexElementSet(nullptr, 2) < 0; }},
        {"CreateVertexElementSet", [=](ILattisor& m) { return m.CreateVertexElementSet(bad13, -1) < 0; }},
        {"SetVertexElementSetElements", [](ILattisor& m) { return m.SetVertexElementSetElements(3, nullptr, 0) != 0; }},
        {"SetVertexElementSetElements", [=](ILattisor& m) { return m.SetVertexElementSetElements(0, bad13, 2) != 0; }},
        {"SetVertexElementSetElements", [](ILattisor& m) { return m.SetVertexElementSetElements(0, nullptr, 1) != 0; }},
        {"GetNumberOfVertexElementsFromLineElementSet",
         [](ILattisor& m) { return m.GetNumberOfVertexElementsFromLineElementSet(2) < 0; }},
        {"GetVertexElementsFromLineElementSet",  // line set 0 uses 5 vertices
         [](ILattisor& m) { return m.GetVertexElementsFromLineElementSet(0, buffer, 4) < 0; }},
        {"GetVertexElementsFromLineElementSet",
         [](ILattisor& m) { return m.GetVertexElementsFromLineElementSet(0, nullptr, 5) < 0; }},
        {"GetVertexElementsFromLineElementSet",
         [](ILattisor& m) { return m.GetVertexElementsFromLineElementSet(9, buffer, 64) < 0; }},
        {"GetVertexElementSetsForVertex",
         [](ILattisor& m) { return m.GetVertexElementSetsForVertex(13, &out, &count) != 0; }},
        {"GetVertexElementSetsForVertex",
         [](ILattisor& m) { return m.GetVertexElementSetsForVertex(-1, &out, &count) != 0; }},
        {"GetVertexElementSetsForVertex",
         [](ILattisor& m) { return m.GetVertexElementSetsForVertex(0, nullptr, &count) != 0; }},
        {"GetVertexToSetsMap", [](ILattisor& m) { return m.GetVertexToSetsMap(nullptr, &out) != 0; }},
        {"DeleteVertexElements", [](ILattisor& m) { return m.DeleteVertexElements(3) != 0; }},
        {"DeleteVertexElements", [](ILattisor& m) { return m.DeleteVertexElements(-2) != 0; }},
        // the free vertex 12 would go, but vertex 13 does not exist
        {"DeleteVertexElementsByIndex", [](ILattisor& m) {
             const int list[] = {12, 13};
             return m.DeleteVertexElementsByIndex(list, 2) != 0;
         }},
        {"DeleteVertexElementsByIndex", [](ILattisor& m) { return m.DeleteVertexElementsByIndex(nullptr, 1) != 0; }},
        {"DeleteVertexElementsByIndex", [=](ILattisor& m) { return m.DeleteVertexElementsByIndex(minus1, -1) != 0; }},
        // line elements
        {"ReserveLineElements", [](ILattisor& m) { return m.ReserveLineElements(-5) != 0; }},
        {"AddLineElement", [](ILattisor& m) { return m.AddLineElement(-1, 0) != 0; }},
        {"AddLineElement", [](ILattisor& m) { return m.AddLineElement(0, 13) != 0; }},
        {"AddLineElement", [](ILattisor& m) { return m.AddLineElement(4, 4) != 0; }},
        {"GetLineElementDefinition", [](ILattisor& m) { return m.GetLineElementDefinition(4) == nullptr; }},
        {"GetLineElementDefinition", [](ILattisor& m) { return m.GetLineElementDefinition(-1) == nullptr; }},
        {"GetNumberOfLineElementsInSet", [](ILattisor& m) { return m.GetNumberOfLineElementsInSet(2) < 0; }},
        {"GetLineElementSetElements", [](ILattisor& m) { return m.GetLineElementSetElements(-1) == nullptr; }},
        {"CreateLineElementSet", [](ILattisor& m) {
             // The fixture has four lines, 0 to 3, so 4 is the first index that does not exist.
             const int list[] = {4};
             return m.CreateLineElementSet(list, 1) < 0;
         }},
        {"SetLineElementSetElements", [=](ILattisor& m) { return m.SetLineElementSetElements(0, minus1, 1) != 0; }},
        {"GetLineElementSetsForLine", [](ILattisor& m) { return m.GetLineElementSetsForLine(4, &out, &count) != 0; }},
        {"GetLineToSetsMap", [](ILattisor& m) { return m.GetLineToSetsMap(&out, nullptr) != 0; }},
        {"DeleteLineElements", [](ILattisor& m) { return m.DeleteLineElements(2) != 0; }},
        {"DeleteLineElementsByIndex", [](ILattisor& m) {
             const int list[] = {0, 4};
             return m.DeleteLineElementsByIndex(list, 2) != 0;
         }},
        // surface elements
        {"ReserveSurfaceElements", [](ILattisor& m) { return m.ReserveSurfaceElements(-1) != 0; }},
        {"AddTriaSurfaceElement", [](ILattisor& m) { return m.AddTriaSurfaceElement(0, 1, -1) != 0; }},
        {"AddTriaSurfaceElement", [](ILattisor& m) { return m.AddTriaSurfaceElement(0, 0, 1) != 0; }},
        {"AddQuadSurfaceElement", [](ILattisor& m) { return m.AddQuadSurfaceElement(0, 1, 2, 13) != 0; }},
        {"AddQuadSurfaceElement", [](ILattisor& m) { return m.AddQuadSurfaceElement(0, 1, 2, 1) != 0; }},
        {"GetSurfaceElementType", [](ILattisor& m) { return m.GetSurfaceElementType(4) == 2; }},
        {"GetSurfaceElementType", [](ILattisor& m) { return m.GetSurfaceElementType(-1) == 2; }},
        {"GetSurfaceElementDefinition", [](ILattisor& m) { return m.GetSurfaceElementDefinition(4) == nullptr; }},
        {"GetNumberOfSurfaceElementsInSet", [](ILattisor& m) { return m.GetNumberOfSurfaceElementsInSet(2) < 0; }},
        {"GetSurfaceElementSetElements", [](ILattisor& m) { return m.GetSurfaceElementSetElements(2) == nullptr; }},
        {"CreateSurfaceElementSet", [](ILattisor& m) {
             const int list[] = {0, 4};
             return m.CreateSurfaceElementSet(list, 2) < 0;
         }},
        {"SetSurfaceElementSetElements",
         [](ILattisor& m) { return m.SetSurfaceElementSetElements(-1, nullptr, 0) != 0; }},
        {"GetNumberOfVertexElementsInSurfaceElementSet",
         [](ILattisor& m) { return m.GetNumberOfVertexElementsInSurfaceElementSet(5) < 0; }},
        {"GetVertexElementsFromSurfaceElementSet",  // surface set 1 uses 6 vertices
         [](ILattisor& m) { return m.GetVertexElementsFromSurfaceElementSet(1, buffer, 5) < 0; }},
        {"DeleteSurfaceElements", [](ILattisor& m) { return m.DeleteSurfaceElements(7) != 0; }},
        {"DeleteSurfaceElementsByIndex", [](ILattisor& m) {
             // As with the lines, the valid surface 1 must stay when surface 4 makes the list
             // invalid.
             const int list[] = {1, 4};
             return m.DeleteSurfaceElementsByIndex(list, 2) != 0;
         }},
        // volume elements
        {"ReserveVolumeElements", [](ILattisor& m) { return m.ReserveVolumeElements(-1) != 0; }},
        {"AddBrickVolumeElement", [](ILattisor& m) { return m.AddBrickVolumeElement(0, 1, 2, 3, 4, 5, 6, -1) != 0; }},
        {"AddBrickVolumeElement", [](ILattisor& m) { return m.AddBrickVolumeElement(0, 1, 2, 3, 4, 5, 6, 0) != 0; }},
        {"AddWedgeVolumeElement", [](ILattisor& m) { return m.AddWedgeVolumeElement(0, 1, 2, 3, 4, 99) != 0; }},
        {"AddTetraVolumeElement", [](ILattisor& m) { return m.AddTetraVolumeElement(-1, 0, 1, 2) != 0; }},
        {"GetVolumeElementType", [](ILattisor& m) { return m.GetVolumeElementType(3) == 3; }},
        {"GetVolumeElementDefinition", [](ILattisor& m) { return m.GetVolumeElementDefinition(3) == nullptr; }},
        {"GetNumberOfVolumeElementsInSet", [](ILattisor& m) { return m.GetNumberOfVolumeElementsInSet(2) < 0; }},
        {"GetVolumeElementSetElements", [](ILattisor& m) { return m.GetVolumeElementSetElements(2) == nullptr; }},
        {"CreateVolumeElementSet", [](ILattisor& m) {
             // Three volumes exist, 0 to 2, which makes 3 the first bad index.
             const int list[] = {3};
             return m.CreateVolumeElementSet(list, 1) < 0;
         }},
        {"SetVolumeElementSetElements", [](ILattisor& m) {
             // Set 1 exists and holds volume 2. A refused replacement must leave that member in
             // place and not a half-written list with volume 0.
             const int list[] = {0, 3};
             return m.SetVolumeElementSetElements(1, list, 2) != 0;
         }},
        {"GetNumberOfVertexElementsInVolumeElementSet",
         [](ILattisor& m) { return m.GetNumberOfVertexElementsInVolumeElementSet(-1) < 0; }},
        {"GetVertexElementsFromVolumeElementSet",
         [](ILattisor& m) { return m.GetVertexElementsFromVolumeElementSet(0, nullptr, 0) < 0; }},
        {"DeleteVolumeElements", [](ILattisor& m) { return m.DeleteVolumeElements(2) != 0; }},
        {"DeleteVolumeElementsByIndex", [=](ILattisor& m) { return m.DeleteVolumeElementsByIndex(minus1, 1) != 0; }},
        // face sets
        {"GetNumberOfFacesInSet", [](ILattisor& m) { return m.GetNumberOfFacesInSet(2) < 0; }},
        {"GetFaceSetFaceSource", [](ILattisor& m) { return m.GetFaceSetFaceSource(0, 4) == 2; }},
        {"GetFaceSetFaceSource", [](ILattisor& m) { return m.GetFaceSetFaceSource(2, 0) == 2; }},
        {"GetFaceSetFaceElement", [](ILattisor& m) { return m.GetFaceSetFaceElement(0, -1) < 0; }},
        {"GetFaceSetFaceNumber", [](ILattisor& m) { return m.GetFaceSetFaceNumber(1, 0) < 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(2, SURF, 0, 1) != 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, SURF, 0, 0) != 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, SURF, 0, 3) != 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, SURF, 4, 1) != 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, VOL, 0, 7) != 0; }},  // brick: 6 faces
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, VOL, 1, 6) != 0; }},  // wedge: 5
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, VOL, 2, 5) != 0; }},  // tetra: 4
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, VOL, -1, 1) != 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, 2, 0, 1) != 0; }},
        {"AddFaceToSet", [](ILattisor& m) { return m.AddFaceToSet(0, -1, 0, 1) != 0; }},
        {"RemoveFaceFromSet", [](ILattisor& m) { return m.RemoveFaceFromSet(0, VOL, 3, 1) != 0; }},
        {"RemoveFaceFromSet", [](ILattisor& m) { return m.RemoveFaceFromSet(-1, VOL, 0, 1) != 0; }},
        {"ClearFaceSet", [](ILattisor& m) { return m.ClearFaceSet(2) != 0; }},
        // whole mesh
        {"ExportToOBJ", [](ILattisor& m) { return m.ExportToOBJ(nullptr) < 0; }},
        {"ExportToOBJ", [](ILattisor& m) { return m.ExportToOBJ("/nonexistent-folder/mesh.obj") < 0; }},
        {"ExportToMSH", [](ILattisor& m) { return m.ExportToMSH(nullptr, nullptr) != 0; }},
        {"ExportToMSH", [](ILattisor& m) { return m.ExportToMSH("", nullptr) != 0; }},
    };
    expectRefusals(cases);
}

TEST(LattisorSets, MembersKeepTheirOrderAndRepeatsAreKeptOnce) {
    MeshPtr m = mixedMesh();
    // Walking the list, 5 and 2 are taken, the second 5 is skipped, 0 is taken and the last 2 is
    // skipped, which leaves 5, 2, 0.
    const int list[] = {5, 2, 5, 0, 2};
    const int s = m->CreateVertexElementSet(list, 5);
    // The fixture already has vertex sets 0 to 2, so the new one is number 3.
    ASSERT_EQ(s, 3);
    EXPECT_EQ(ints(m->GetVertexElementSetElements(s), m->GetNumberOfVertexElementsInSet(s)), (V{5, 2, 0}));
    // Reading from a later member on.
    EXPECT_EQ(ints(m->GetVertexElementSetElements(0, 1), 2), (V{0, 3}));
    EXPECT_NE(m->GetVertexElementSetElements(0, 3), nullptr);  // just past the end: nothing to read, not a failure

    const int lines[] = {3, 1};
    // Setting members replaces the old list instead of adding to it: set 0 held all four lines and
    // afterwards holds just 3 and 1, in that order.
    ASSERT_EQ(m->SetLineElementSetElements(0, lines, 2), 0);
    EXPECT_EQ(ints(m->GetLineElementSetElements(0), m->GetNumberOfLineElementsInSet(0)), (V{3, 1}));
    // Null and 0 empty a set; an empty set still answers with a pointer.
    ASSERT_EQ(m->SetSurfaceElementSetElements(1, nullptr, 0), 0);
    EXPECT_EQ(m->GetNumberOfSurfaceElementsInSet(1), 0);
    // Checked on the raw pointer, because ints would turn a null into the same empty vector as an
    // empty set.
    EXPECT_NE(m->GetSurfaceElementSetElements(1), nullptr);
    // Vertex set 1 is empty from the start in the fixture, so this covers a set that was created
    // empty, where the line above covers one that was emptied.
    EXPECT_NE(m->GetVertexElementSetElements(1), nullptr);
    const int empty = m->CreateVolumeElementSet(nullptr, 0);
    EXPECT_NE(m->GetVolumeElementSetElements(empty), nullptr);
}

TEST(LattisorSets, DistinctVerticesOfLineSurfaceAndVolumeSets) {
    MeshPtr m = mixedMesh();
    // The usual two calls: ask for the count, size the buffer to it, then fill. The fill must
    // report the same number as the count query, so the buffer fits exactly.
    auto lineSet = [&](int s) {
        std::vector<int> v(static_cast<std::size_t>(m->GetNumberOfVertexElementsFromLineElementSet(s)));
        EXPECT_EQ(m->GetVertexElementsFromLineElementSet(s, v.data(), static_cast<int>(v.size())),
                  static_cast<int>(v.size()));
        return v;
    };
    auto surfaceSet = [&](int s) {
        std::vector<int> v(static_cast<std::size_t>(m->GetNumberOfVertexElementsInSurfaceElementSet(s)));
        EXPECT_EQ(m->GetVertexElementsFromSurfaceElementSet(s, v.data(), static_cast<int>(v.size())),
                  static_cast<int>(v.size()));
        return v;
    };
    auto volumeSet = [&](int s) {
        std::vector<int> v(static_cast<std::size_t>(m->GetNumberOfVertexElementsInVolumeElementSet(s)));
        EXPECT_EQ(m->GetVertexElementsFromVolumeElementSet(s, v.data(), static_cast<int>(v.size())),
                  static_cast<int>(v.size()));
        return v;
    };
    // Read off the fixture's element lists, ascending.
    EXPECT_EQ(lineSet(0), (V{0, 1, 3, 8, 9}));
    EXPECT_EQ(lineSet(1), (V{8, 9}));
    // Set 1 lists surface 3 before surface 1, that is (5 10 6) before (8 9 2), yet the vertices
    // still come out ascending.
    EXPECT_EQ(surfaceSet(1), (V{2, 5, 6, 8, 9, 10}));
    // Vertices 9 and 12 are missing: 9 belongs to a line and a surface but no volume, and 12 to no
    // element at all.
    EXPECT_EQ(volumeSet(0), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
    EXPECT_EQ(volumeSet(1), (V{4, 5, 7, 11}));
    // An empty set: count 0, and the fill succeeds with nothing to write.
    const int s = m->CreateLineElementSet(nullptr, 0);
    EXPECT_EQ(m->GetNumberOfVertexElementsFromLineElementSet(s), 0);
    // A null buffer is accepted here because nothing has to be written. The refusal table shows
    // the same null and 0 failing for volume set 0, which does use vertices.
    EXPECT_EQ(m->GetVertexElementsFromLineElementSet(s, nullptr, 0), 0);
    // A larger buffer than needed is fine.
    int buffer[20];
    // The result is the number of vertices written, 11 for vertices 0 to 10, and not the capacity
    // of 20.
    EXPECT_EQ(m->GetVertexElementsFromSurfaceElementSet(0, buffer, 20), 11);
}

TEST(LattisorSets, ElementToSetMapsFollowChanges) {
    MeshPtr m = mixedMesh();
    const int* offsets = nullptr;
    const int* sets = nullptr;
    // The map comes as two arrays owned by the mesh: the sets of vertex v are sets[offsets[v]] up
    // to but not including sets[offsets[v + 1]]. That is why offsets has one entry more than there
    // are vertices.
    ASSERT_EQ(m->GetVertexToSetsMap(&offsets, &sets), 0);
    const int nv = m->GetNumberOfVertexElements();
    std::vector<std::vector<int>> rows;
    // Copies each row out before the mesh changes further down. For vertex 12 the offsets are 3
    // and 5, so the row is sets[3] and sets[4], which are 0 and 2.
    for (int v = 0; v < nv; ++v) rows.push_back(ints(sets + offsets[v], offsets[v + 1] - offsets[v]));
    // Vertex sets 0 {12 0 3}, 1 {}, 2 {9 12}.
    VV expected(13);
    expected[0] = {0};
    expected[3] = {0};
    expected[9] = {2};
    expected[12] = {0, 2};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(offsets[0], 0);
    // The last offset is the total number of memberships: 3 in set 0, none in set 1 and 2 in set
    // 2.
    EXPECT_EQ(offsets[nv], 5);

    const int* one = nullptr;
    // Starts at -1 so that the 0 expected for vertex 5 must have been written by the call and
    // cannot be left over.
    int count = -1;
    ASSERT_EQ(m->GetVertexElementSetsForVertex(12, &one, &count), 0);
    EXPECT_EQ(ints(one, count), (V{0, 2}));
    ASSERT_EQ(m->GetVertexElementSetsForVertex(5, &one, &count), 0);
    // Belonging to no set is a valid answer with count 0, unlike an index out of range, which is
    // refused.
    EXPECT_EQ(count, 0);
    ASSERT_EQ(m->GetLineElementSetsForLine(2, &one, &count), 0);
    EXPECT_EQ(ints(one, count), (V{0, 1}));
    ASSERT_EQ(m->GetLineToSetsMap(&offsets, &sets), 0);
    EXPECT_EQ(ints(offsets, 5), (V{0, 1, 2, 4, 5}));
    EXPECT_EQ(ints(sets, 5), (V{0, 0, 0, 1, 0}));

    // After a change the maps answer for the changed sets.
    const int members[] = {12};
    ASSERT_EQ(m->SetVertexElementSetElements(1, members, 1), 0);
    // Asks again instead of reusing the earlier pointer, since results handed out before a change
    // are no longer valid after it.
    ASSERT_EQ(m->GetVertexElementSetsForVertex(12, &one, &count), 0);
    // Set 1 was filled last but appears between 0 and 2: a row lists set indices in ascending
    // order, not in the order the memberships were made.
    EXPECT_EQ(ints(one, count), (V{0, 1, 2}));
    // An explicit rebuild is allowed at this point and must not alter the answers, which were
    // already up to date without it.
    EXPECT_EQ(m->RebuildElementSetMaps(), 0);
    ASSERT_EQ(m->GetVertexElementSetsForVertex(12, &one, &count), 0);
    EXPECT_EQ(ints(one, count), (V{0, 1, 2}));

    // With no vertices the offsets still have their one entry.
    MeshPtr empty = newMesh();
    ASSERT_EQ(empty->GetVertexToSetsMap(&offsets, &sets), 0);
    ASSERT_NE(offsets, nullptr);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_NE(sets, nullptr);
}

TEST(LattisorFaceSets, KeptSortedWithoutRepeats) {
    MeshPtr m = mixedMesh();
    // Added as (V 2 4), (S 3 2), (V 1 3), (S 0 1); kept sorted.
    using F = std::vector<std::array<int, 3>>;
    // Sorted by source first, surfaces before volumes, then by element and then by face number.
    // The order in which faces were added leaves no trace.
    EXPECT_EQ(snapshot(*m).faceSets[0], (F{{SURF, 0, 1}, {SURF, 3, 2}, {VOL, 1, 3}, {VOL, 2, 4}}));
    EXPECT_EQ(m->AddFaceToSet(0, VOL, 1, 3), 0);  // already there: no change
    EXPECT_EQ(m->AddFaceToSet(0, SURF, 1, 1), 0);
    // The new face lands between the two older surface faces, which shows that adding keeps the
    // order. The repeated add just before left no second entry.
    EXPECT_EQ(snapshot(*m).faceSets[0], (F{{SURF, 0, 1}, {SURF, 1, 1}, {SURF, 3, 2}, {VOL, 1, 3}, {VOL, 2, 4}}));
    EXPECT_EQ(m->RemoveFaceFromSet(0, SURF, 3, 2), 0);
    EXPECT_EQ(m->RemoveFaceFromSet(0, SURF, 3, 2), 0);  // absent: no change
    EXPECT_EQ(snapshot(*m).faceSets[0], (F{{SURF, 0, 1}, {SURF, 1, 1}, {VOL, 1, 3}, {VOL, 2, 4}}));
    EXPECT_EQ(m->ClearFaceSet(0), 0);
    EXPECT_EQ(m->GetNumberOfFacesInSet(0), 0);
    EXPECT_EQ(m->GetNumberOfFaceSets(), 2);  // the set stays, empty
}

// ---- Deletion -------------------------------------------------------------------

TEST(LattisorDeletion, ByIndexListKeepsVerticesStillInUse) {
    MeshPtr m = mixedMesh();
    const Snapshot before = snapshot(*m);
    // 0, 9 and 11 are used by elements; 12 is free. Repeats are harmless.
    const int list[] = {12, 0, 9, 11, 12};
    ASSERT_EQ(m->DeleteVertexElementsByIndex(list, 5), 0) << m->GetErrorMessage();
    Snapshot expected = before;
    // Vertex 12 was the last one, so cutting the array to 12 vertices of three coordinates is the
    // whole change. No other vertex moves to a new index, which is why the elements are expected
    // unchanged.
    expected.coords.resize(12 * 3);
    // Vertex 12 leaves both sets that held it. Vertices 0 and 9, which were listed but not
    // deleted, keep their memberships.
    expected.sets[0] = {{0, 3}, {}, {9}};
    EXPECT_TRUE(snapshot(*m) == expected);
    // An empty list deletes nothing and succeeds.
    EXPECT_EQ(m->DeleteVertexElementsByIndex(nullptr, 0), 0);
    EXPECT_TRUE(snapshot(*m) == expected);
}

// The expected state is carried from step to step, so the order of deletions matters: vertex 9 can
// go only after the line and the surface that use it. Comparing whole snapshots also catches
// changes to kinds that the step should not touch.
TEST(LattisorDeletion, BySetRenumbersElementsSetsAndFaceSets) {
    MeshPtr m = mixedMesh();
    Snapshot expected = snapshot(*m);

    // Line set 1 = {2}: lines 0 1 3 become 0 1 2.
    ASSERT_EQ(m->DeleteLineElements(1), 0) << m->GetErrorMessage();
    expected.lines = {{0, 1}, {1, 8}, {3, 0}};
    expected.sets[1] = {{0, 1, 2}, {}};
    EXPECT_TRUE(snapshot(*m) == expected);

    // Surface set 1 = {3 1}: surfaces 0 2 become 0 1; face (S 3 2) leaves face set 0.
    ASSERT_EQ(m->DeleteSurfaceElements(1), 0) << m->GetErrorMessage();
    expected.surfaces = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    expected.sets[2] = {{0, 1}, {}};
    // Surface 3 is gone, so its face goes too. Surface 0 keeps its index, and volume faces are not
    // affected by surface numbering.
    expected.faceSets[0] = {{SURF, 0, 1}, {VOL, 1, 3}, {VOL, 2, 4}};
    EXPECT_TRUE(snapshot(*m) == expected);

    // Vertex set 2 = {9 12}: both are now used by nothing, so both go; 10 and
    // 11 become 9 and 10 in every element that uses them.
    ASSERT_EQ(m->DeleteVertexElements(2), 0) << m->GetErrorMessage();
    // Vertex 9 occupies doubles 27 to 29. It has to be erased before the next line trims the tail,
    // because that trim is meant to remove old vertex 12 from the end.
    expected.coords.erase(expected.coords.begin() + 27, expected.coords.begin() + 30);  // vertex 9
    expected.coords.resize(11 * 3);                                                     // vertex 12
    // The wedge had vertex 10 and now has 9, and the tetrahedron had 11 and now has 10. The brick
    // uses vertices below 9 and stays as it was.
    expected.volumes = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 8, 2, 5, 9, 6}, {4, 5, 7, 10}};
    expected.sets[0] = {{0, 3}, {}, {}};
    EXPECT_TRUE(snapshot(*m) == expected);
    EXPECT_EQ(m->GetNumberOfVertexElementSets(), 3);  // the set stays, empty

    // Volume 0 by index: wedge and tetra become 0 and 1, in sets and face sets.
    const int brick[] = {0};
    // The argument here is a list of element indices, where the calls above took a set index.
    ASSERT_EQ(m->DeleteVolumeElementsByIndex(brick, 1), 0) << m->GetErrorMessage();
    expected.volumes.erase(expected.volumes.begin());
    // Set 0 held volumes 0, 1, 2 and keeps the last two under their new numbers 0 and 1. Set 1
    // held volume 2, which is now 1.
    expected.sets[3] = {{0, 1}, {1}};
    // Just the element index in each volume face is lowered by one. The face number belongs to the
    // element's own shape and stays.
    expected.faceSets[0] = {{SURF, 0, 1}, {VOL, 0, 3}, {VOL, 1, 4}};
    EXPECT_TRUE(snapshot(*m) == expected);
}

TEST(LattisorDeletion, AllOfAKindWithMinusOne) {
    MeshPtr m = mixedMesh();
    Snapshot expected = snapshot(*m);
    // Only vertex 12 is used by no element.
    ASSERT_EQ(m->DeleteVertexElements(-1), 0);
    expected.coords.resize(12 * 3);
    expected.sets[0] = {{0, 3}, {}, {9}};
    EXPECT_TRUE(snapshot(*m) == expected);

    ASSERT_EQ(m->DeleteVolumeElements(-1), 0);
    expected.volumes.clear();
    expected.sets[3] = {{}, {}};
    // Faces on the deleted volumes leave the set, while the two on surfaces remain.
    expected.faceSets[0] = {{SURF, 0, 1}, {SURF, 3, 2}};
    EXPECT_TRUE(snapshot(*m) == expected);

    ASSERT_EQ(m->DeleteLineElements(-1), 0);
    ASSERT_EQ(m->DeleteSurfaceElements(-1), 0);
    // Now no element uses any vertex.
    ASSERT_EQ(m->DeleteVertexElements(-1), 0);
    EXPECT_EQ(m->GetNumberOfVertexElements(), 0);
    EXPECT_EQ(m->GetNumberOfFacesInSet(0), 0);
    // Deleting all elements empties the sets but does not remove them, so set indices held by a
    // caller still mean the same sets.
    EXPECT_EQ(m->GetNumberOfVertexElementSets(), 3);
    EXPECT_EQ(m->GetNumberOfVertexElementsInSet(0), 0);
}

// ---- Copies, clearing, lifetime ---------------------------------------------------

TEST(LattisorClone, IndependentCopyWithTheSameIndices) {
    MeshPtr original = mixedMesh();
    // The caller owns what Clone returns, so it goes straight into a MeshPtr.
    MeshPtr copy(original->Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(snapshot(*copy) == snapshot(*original));
    const Snapshot copied = snapshot(*copy);

    // Changes to either do not reach the other.
    ASSERT_EQ(original->ModifyVertexElement(0, 9, 9, 9), 0);
    ASSERT_EQ(original->AddFaceToSet(1, SURF, 2, 2), 0);
    ASSERT_EQ(original->DeleteLineElements(0), 0);
    // Compared with the snapshot taken before the changes, because the original no longer has that
    // content.
    EXPECT_TRUE(snapshot(*copy) == copied);
    const Snapshot changed = snapshot(*original);
    ASSERT_EQ(copy->AddVertexElement(1, 2, 3), 0);
    // The copy took over the three vertex sets, so its next one is number 3.
    EXPECT_EQ(copy->CreateVertexElementSet(nullptr, 0), 3);
    EXPECT_TRUE(snapshot(*original) == changed);

    // The copy outlives its source.
    original.reset();
    // The 13 copied vertices plus the one added above, read after the source mesh has been
    // destroyed.
    EXPECT_EQ(copy->GetNumberOfVertexElements(), 14);
    // The source here is a temporary that is destroyed at the end of this statement, so the empty
    // copy must stand on its own at once.
    MeshPtr emptyCopy(newMesh()->Clone());
    ASSERT_TRUE(emptyCopy);
    EXPECT_EQ(emptyCopy->GetNumberOfVertexElements(), 0);
}

TEST(LattisorClear, EverythingGoesAndIndicesStartAgain) {
    MeshPtr m = mixedMesh();
    m->clear();
    // A default Snapshot has no elements and no sets, so this covers every kind it records. Unlike
    // deletion with -1, clearing removes the sets themselves.
    EXPECT_TRUE(snapshot(*m) == Snapshot{});
    EXPECT_EQ(m->GetNumberOfVertexElementSets(), 0);
    EXPECT_EQ(m->GetNumberOfFaceSets(), 0);
    // The fixture had sets of these kinds, so an index of 0 shows that numbering began anew and
    // did not carry on from the old count.
    EXPECT_EQ(m->CreateVertexElementSet(nullptr, 0), 0);
    EXPECT_EQ(m->CreateSurfaceElementSet(nullptr, 0), 0);
    EXPECT_EQ(m->CreateFaceSet(), 0);
    ASSERT_EQ(m->AddVertexElement(1, 1, 1), 0);
    EXPECT_EQ(m->GetNumberOfVertexElements(), 1);
    const int* offsets = nullptr;
    const int* sets = nullptr;
    ASSERT_EQ(m->GetVertexToSetsMap(&offsets, &sets), 0);
    // One vertex in no set gives two offsets, both 0. A map kept from before the clear would still
    // show the old memberships.
    EXPECT_EQ(ints(offsets, 2), (V{0, 0}));
}

TEST(LattisorLifetime, QueryResultsStayValidUntilTheNextChange) {
    MeshPtr m = mixedMesh();
    const double* coords = m->GetVertexElementsDefinition();
    const int* members = m->GetSurfaceElementSetElements(0);
    const int* offsets = nullptr;
    const int* sets = nullptr;
    ASSERT_EQ(m->GetVertexToSetsMap(&offsets, &sets), 0);
    // Provokes a first error, so that there is an error text whose pointer can be watched along
    // with the arrays.
    ASSERT_EQ(m->GetLineElementDefinition(9), nullptr);
    const char* firstError = m->GetErrorMessage();
    // Keeps a copy of the characters as well as the pointer, so that the loop's effect on the
    // memory behind the pointer can be checked.
    const std::string firstText = firstError;

    // Other queries, failing ones among them, replace the error text but free
    // nothing handed out before.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(m->GetSurfaceElementDefinition(100 + i), nullptr);
        const int* o = nullptr;
        const int* s = nullptr;
        // Asks for the line map after the vertex map was handed out, so that building or returning
        // one map is shown not to disturb the other.
        ASSERT_EQ(m->GetLineToSetsMap(&o, &s), 0);
    }
    EXPECT_NE(std::string(m->GetErrorMessage()), firstText);
    // The old pointer must still read the first message, although later failures have set new
    // ones. Error texts are therefore not overwritten in place between changes.
    EXPECT_EQ(std::string(firstError), firstText);
    // Index 3 * 11 + 2 is the z coordinate of vertex 11, read through the pointer taken before the
    // loop.
    EXPECT_EQ(coords[3 * 11 + 2], 2.0);
    EXPECT_EQ(ints(members, 4), (V{0, 1, 2, 3}));
    // Entry 13 closes the row of vertex 12, and the last of the five memberships, sets[4], is that
    // vertex's set 2.
    EXPECT_EQ(offsets[13], 5);
    EXPECT_EQ(sets[4], 2);

    // A success leaves the last text as it was.
    const std::string last = m->GetErrorMessage();
    ASSERT_EQ(m->AddVertexElement(0, 0, 0), 0);
    // Success is to be read from the return value: the text may still describe an earlier failure.
    EXPECT_EQ(std::string(m->GetErrorMessage()), last);
}

TEST(LattisorLifetime, ManyDifferentFailedQueriesDoNotGrowWithoutBound) {
    MeshPtr m = mixedMesh();
    // Each round asks for a different index, so the texts can differ and cannot all be served by
    // one stored message.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(m->GetVolumeElementDefinition(1000 + i), nullptr);
    // Past the bound a fixed text stands in; it is still a text.
    EXPECT_GT(std::strlen(m->GetErrorMessage()), 0u);
    // The next change releases the old texts; failures name themselves again.
    ASSERT_EQ(m->AddVertexElement(0, 0, 0), 0);
    ASSERT_EQ(m->GetVolumeElementDefinition(77), nullptr);
    // Looks for the failed index itself, which the fixed text used past the bound could not be
    // expected to name.
    EXPECT_NE(std::string(m->GetErrorMessage()).find("77"), std::string::npos) << m->GetErrorMessage();
}

// ---- OBJ export -----------------------------------------------------------------------

TEST(LattisorObj, WritesElementsAndTheOuterFacesOfVolumes) {
    TempFolder folder;
    MeshPtr m = mixedMesh();
    const std::string path = folder.file("mesh.obj");
    ASSERT_EQ(m->ExportToOBJ(path.c_str()), 0) << m->GetErrorMessage();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Counts lines by their first characters. The space in prefixes such as "v " is part of the
    // match, so other keywords beginning with the same letter are not counted.
    auto count = [&](const char* prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_EQ(count("v "), 13);
    EXPECT_EQ(count("l "), 4);
    // 4 surface elements, and of the 6 + 5 + 4 volume faces all but the pair
    // shared by brick and wedge (vertices 1 2 5 6).
    EXPECT_EQ(count("f "), 4 + 13);
    // This is vertex 11, the tip of the tetrahedron, written with plain short numbers.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "v 0.5 0.5 2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "l 9 10"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "f 9 10 3"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "f 1 4 3 2"), lines.end());  // brick face 1, outward (-z)
    // Face 4 of the brick has the mesh vertices 1 2 6 5, which would be written as 2 3 7 6. It
    // must be absent because the wedge lies on its other side.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "f 2 3 7 6"), lines.end());  // brick face 4, shared
    // The folder must hold the finished file and nothing else, so no helper file may remain from
    // the writing.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"mesh.obj"}));
}
