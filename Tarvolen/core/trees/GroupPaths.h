// Mesh operation groups without windows. A group is not an object: it is the
// '/'-separated path every operation keeps (empty: top level), and the mesh
// tree shows each run of consecutive operations whose paths share a leading
// part as one group node. Grouping never reorders operations and never
// changes the mesh. Operations are addressed here by their position in the
// operation list.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The components between the '/' separators; none for the empty path; a path
// ending in '/' gives an empty last component.
std::vector<std::string> SplitGroupPath(const std::string& path);
// The first n components joined with '/' (all of them when n is larger).
std::string JoinGroupPath(const std::vector<std::string>& components, std::size_t n);
// The part after the last '/', or the whole path.
std::string GroupPathLeaf(const std::string& path);
// The path without its last component (empty at the first level).
std::string GroupPathParent(const std::string& path);
// path with its leading oldPrefix (and one '/' after it) replaced by
// newPrefix. Callers give only paths that begin with oldPrefix.
std::string RebaseGroupPath(const std::string& path, const std::string& oldPrefix, const std::string& newPrefix);

// One node of the operation tree: an operation (operation >= 0) or a group
// (operation -1) with its path, the positions of the first and the last
// operation of its run, and its children in order.
struct GroupTreeEntry {
    int operation = -1;
    std::string path;
    int first = -1;
    int last = -1;
    std::vector<GroupTreeEntry> children;
};

// The top-level nodes for operations with these group paths, in list order.
// The same path appearing again after other operations makes a second node.
std::vector<GroupTreeEntry> BuildGroupTree(const std::vector<std::string>& paths);

// A run of the selection: the positions of its first and last operation.
struct OperationRun {
    int first = -1;
    int last = -1;
};

enum class GroupableCheck { Empty, NotSideBySide, NotConsecutive, Ok };

// Message texts of the grouping check.
inline constexpr const char* kNotSideBySideMessage = "Select operations or groups side by side at one level.";
inline constexpr const char* kNotConsecutiveMessage =
    "Only operations that follow each other can be grouped: their order stays as it is.";

// Whether runs that all lie at one level form one unbroken run; on success
// merged holds its first and last position. sameLevel false (a set node, a
// node without operation, or nodes of different parents) fails at once.
GroupableCheck CheckGroupableRuns(const std::vector<OperationRun>& runs, bool sameLevel, int operationCount,
                                  OperationRun& merged);

// "group_<n+1>" where n is the number of distinct non-empty paths.
std::string ProposedGroupName(const std::vector<std::string>& paths);

// Why a group name is refused, or empty when it is accepted.
std::string GroupNameProblem(const std::string& name);

// Gives every operation of the run the path mapping(old path), and records in
// expanded the new form of each expanded group the old path passed through
// (ancestors matched from the innermost outwards). Old paths stay in the set.
void ChangeGroupPaths(std::vector<std::string>& paths, OperationRun run,
                      const std::function<std::string(const std::string&)>& mapping, std::set<std::string>& expanded);

// A move of the context menu: its label and the target group path (empty for
// the top level).
struct GroupMove {
    std::string label;
    std::string target;
    bool removeFromGroup = false;
};

// The "Add to '...' (above|below)" entries for the run's neighbours and, when
// the run's path is not empty, the "Remove from '...'" entry.
std::vector<GroupMove> GroupMoveEntries(const std::vector<std::string>& paths, OperationRun run,
                                        const std::string& runPath);
