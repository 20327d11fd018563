/*
 * Answers the trees' icon, title and category questions from constant arrays. Operation icons and
 * titles are found by scanning for the type code, whereas task icons are read by position, with
 * the code as the index. A lookup that finds nothing gives -1 for an icon and an empty string for
 * a title.
 */
#include "trees/TreeTables.h"

#include <utility>

namespace {

// Pairs of type code and icon. The rows are not sorted by code (43 and 47 follow 17), so the
// lookup has to scan. Several codes may share an icon: 17, 43 and 47 all show 17.
constexpr std::pair<std::int32_t, int> kOperationIcons[] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 7},   {4, 8},   {5, 9},   {6, 3},   {7, 4},   {8, 6},   {9, 5},
    {15, 15}, {16, 16}, {17, 17}, {43, 17}, {47, 17}, {18, 18}, {19, 19}, {20, 20}, {23, 23}, {24, 24},
    {25, 25}, {27, 27}, {28, 28}, {30, 21}, {31, 29}, {32, 22}, {33, 26}, {34, 30}, {35, 31}, {36, 32},
    {37, 33}, {38, 34}, {39, 35}, {40, 36}, {44, 36}, {45, 36}, {41, 38}, {46, 38}, {42, 39},
};

// Covers the codes of kOperationIcons and also 10 to 14, which have a title but no icon. A new
// operation needs a row in both arrays to get both.
constexpr std::pair<std::int32_t, const char*> kTitles[] = {
    {0, "Create Vertex Elements"},
    {1, "Create Surface Elements"},
    {2, "Create Volume Elements"},
    {3, "Create Surface Element Set"},
    {4, "Create Volume Element Set"},
    {5, "Create Face Set"},
    {6, "Create Line Element Set From Vertex Extrusion"},
    {7, "Create Surface Element Set From Line Extrusion"},
    {8, "Create Vertex Element Set"},
    {9, "Merge Coincident Vertex Elements"},
    {10, "Delete Vertex Elements"},
    {11, "Delete Line Elements"},
    {12, "Delete Surface Elements"},
    {13, "Delete Volume Elements"},
    {14, "Clear Face Set"},
    {15, "Create Line Elements"},
    {16, "Create Line Element Set"},
    {17, "Create Volume Element Set From Surface Extrusion"},
    {18, "Scale Set"},
    {19, "Create Line Element Set Between Vertices"},
    {20, "Create Line Element Set From Circle"},
    {23, "Merge Line Element Sets"},
    {24, "Create Surface Element Set From Loft"},
    {25, "Create Surface Element Set From Fan"},
    {27, "Merge Surface Element Sets"},
    {28, "Create Line Element Set From Spline"},
    {30, "Translate Set"},
    {31, "Rotate Set"},
    {32, "Mirror Set"},
    {33, "Copy Set"},
    {34, "Copy Set And Translate Copy"},
    {35, "Copy Set And Rotate Copy"},
    {36, "Copy Set And Scale Copy"},
    {37, "Copy Set And Mirror Copy"},
    {38, "Merge Vertex Element Sets"},
    {39, "Merge Volume Element Sets"},
    {40, "Create Surface Element Set From Line Revolve"},
    {41, "Create Surface Element Set From Line Sweep"},
    {42, "Open Holes In Surface Element Set"},
    {43, "Create Volume Element Set From Surface Sweep"},
    {44, "Create Line Element Set From Vertex Revolve"},
    {45, "Create Volume Element Set From Surface Revolve"},
    {46, "Create Surface Element Set From Line Sweep Along Path"},
    {47, "Create Volume Element Set From Surface Sweep Along Path"},
};

// The position is the task type code: code 5 gives icon 12. A longer array also needs the upper
// bound in TaskIcon raised.
constexpr int kTaskIcons[] = {1, 0, 4, 2, 3, 12, 11, 13, 14};

// The row order is the display order and is independent of the type codes: the last row,
// "Boundaries", has code 5. Use typeCode, not the position, to identify a category.
constexpr ModelCategory kCategories[] = {
    {"Materials", 0},         {"Shell Properties", 1},        {"Solid Properties", 2}, {"Beam Properties", 10},
    {"Shell Structures", 3},  {"Solid Structures", 4},        {"Beam Structures", 11}, {"Constraints", 6},
    {"Multi Point Constraints", 9}, {"Forces", 7},            {"Pressures", 8},        {"Gravity Loads", 12},
    {"Boundaries", 5},
};

}  // namespace

int MeshOperationIcon(std::int32_t typeCode) {
    for (const auto& [code, icon] : kOperationIcons)
        if (code == typeCode) return icon;
    return -1;
}

// The five kinds map to consecutive icons from 10, so kind 3 gives 13.
int OutputSetIcon(int kind) { return kind >= 0 && kind <= 4 ? 10 + kind : -1; }

const char* MeshOperationTitle(std::int32_t typeCode) {
    for (const auto& [code, title] : kTitles)
        if (code == typeCode) return title;
    // An empty literal rather than null, so the result can go straight into a std::string.
    return "";
}

int TaskIcon(std::int32_t typeCode) { return typeCode >= 0 && typeCode <= 8 ? kTaskIcons[typeCode] : -1; }

// The span refers to an array of static storage, so it stays valid for the whole run.
std::span<const ModelCategory> ModelCategories() { return kCategories; }
