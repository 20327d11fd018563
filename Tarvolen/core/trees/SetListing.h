// The set panel of the mesh tree without windows: a created set's name, kind
// and members read from the mesh library and given by the project's element
// IDs, a thousand at a time, and its CSV export.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class MeshData;

inline constexpr int kSetPageSize = 1000;

// One member: the element ID, and for a face set the local face number
// (0 for element sets).
struct SetMember {
    std::int32_t elementId = 0;
    std::int32_t face = 0;
};

struct SetListing {
    std::string name = "<unknown>";
    std::string typeText;          // "Vertex Element Set" ... "Face Set"
    int kind = -1;
    int libraryIndex = -1;         // -1: the set is not in the set maps
    int count = 0;
};

// What the panel shows of the set of the kind (0 vertex, 1 line, 2 surface,
// 3 volume element set, 4 face set) with the set id.
SetListing DescribeSet(const MeshData& mesh, int kind, std::int32_t setId);

// Pages of 1000 members, at least 1.
int SetPageCount(int count);

// Members [first, first + n) of the set; fewer when the library holds fewer.
// A library index that no element of the kind maps to an ID gives the index
// itself (never reading outside the ID vectors).
std::vector<SetMember> ReadSetMembers(const MeshData& mesh, const SetListing& set, int first, int n);

// The panel text of a page: one member a line ("ID\n" or "ID:face\n").
std::string SetPageText(const MeshData& mesh, const SetListing& set, int page);

// Writes the CSV of all members: the header line of the kind, then one line a
// member. False when the set is unknown or the stream failed; nothing is
// written for an unknown set.
bool WriteSetCsv(std::ostream& out, const MeshData& mesh, const SetListing& set);
