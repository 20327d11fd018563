/*
 * Works on '/'-separated group paths: splits, joins and rebases them, builds the nested tree from
 * the flat list, and prepares grouping and moving of runs. The other steps rest on SplitGroupPath
 * and JoinGroupPath, which are inverse for paths of one or more components. Nothing is kept
 * between calls; ChangeGroupPaths alters the caller's path list and expanded set, while the tree
 * and the menu entries are computed from the paths passed in and go stale when those change.
 */
#include "trees/GroupPaths.h"

#include <algorithm>

std::vector<std::string> SplitGroupPath(const std::string& path) {
    std::vector<std::string> parts;
    // Without this test the loop would give one empty component, and a top-level operation would
    // land in a nameless group.
    if (path.empty()) return parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string JoinGroupPath(const std::vector<std::string>& components, std::size_t n) {
    std::string joined;
    const std::size_t count = std::min(n, components.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) joined += '/';
        joined += components[i];
    }
    return joined;
}

std::string GroupPathLeaf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GroupPathParent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string RebaseGroupPath(const std::string& path, const std::string& oldPrefix, const std::string& newPrefix) {
    // substr throws when its start lies beyond the end, hence the size test. The prefix itself is
    // not compared. Example: "a/b/c" with old "a/b" and new "x" leaves "c" and gives "x/c"; with
    // an empty new prefix it gives "c".
    std::string rest = path.size() >= oldPrefix.size() ? path.substr(oldPrefix.size()) : std::string();
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    if (newPrefix.empty()) return rest;
    if (rest.empty()) return newPrefix;
    return newPrefix + "/" + rest;
}

std::vector<GroupTreeEntry> BuildGroupTree(const std::vector<std::string>& paths) {
    std::vector<GroupTreeEntry> top;
    // The open groups, outermost first, as index paths into the tree: a
    // pointer chain would dangle when a vector of children grows.
    std::vector<std::size_t> chain;
    // Walks from the top on each call, so the reference is fresh; it holds only until a vector on
    // the way grows.
    auto childrenAt = [&](std::size_t depth) -> std::vector<GroupTreeEntry>& {
        std::vector<GroupTreeEntry>* level = &top;
        for (std::size_t d = 0; d < depth; ++d) level = &(*level)[chain[d]].children;
        return *level;
    };
    auto groupAt = [&](std::size_t depth) -> GroupTreeEntry& { return childrenAt(depth)[chain[depth]]; };

    for (int op = 0; op < static_cast<int>(paths.size()); ++op) {
        const std::vector<std::string> parts = SplitGroupPath(paths[op]);
        // Counts the open groups this operation stays in. Comparing leaves is enough, because the
        // outer levels have matched already. For "a/b", "a", "a/b" the second operation closes b
        // and the third opens a new b node inside the same a.
        std::size_t keep = 0;
        while (keep < chain.size() && keep < parts.size() && GroupPathLeaf(groupAt(keep).path) == parts[keep]) ++keep;
        chain.resize(keep);
        for (std::size_t depth = keep; depth < parts.size(); ++depth) {
            std::vector<GroupTreeEntry>& level = childrenAt(depth);
            // The run starts and ends at this operation for now; later operations that stay in the
            // group move its end.
            level.push_back(GroupTreeEntry{-1, JoinGroupPath(parts, depth + 1), op, op, {}});
            chain.push_back(level.size() - 1);
        }
        // Every group still open contains this operation, so all their runs end here. Closed
        // groups keep their last value.
        for (std::size_t depth = 0; depth < chain.size(); ++depth) groupAt(depth).last = op;
        childrenAt(chain.size()).push_back(GroupTreeEntry{op, paths[op], op, op, {}});
    }
    return top;
}

GroupableCheck CheckGroupableRuns(const std::vector<OperationRun>& runs, bool sameLevel, int operationCount,
                                  OperationRun& merged) {
    if (runs.empty()) return GroupableCheck::Empty;
    if (!sameLevel) return GroupableCheck::NotSideBySide;
    long long sum = 0;
    // Both start outside the valid positions, so the first run replaces them.
    int smallest = operationCount;
    int largest = -1;
    for (const OperationRun& run : runs) {
        if (run.first < 0 || run.last < run.first || run.last >= operationCount) return GroupableCheck::NotSideBySide;
        sum += run.last - run.first + 1;
        smallest = std::min(smallest, run.first);
        largest = std::max(largest, run.last);
    }
    // For runs that do not overlap, the lengths add up to the whole span only if there is no gap.
    // Runs 2-3 and 4-6 give 5 = 6 - 2 + 1; runs 2-3 and 5-6 give 4 against 5.
    if (sum != static_cast<long long>(largest) - smallest + 1) return GroupableCheck::NotConsecutive;
    merged = {smallest, largest};
    return GroupableCheck::Ok;
}

std::string ProposedGroupName(const std::vector<std::string>& paths) {
    std::set<std::string> distinct;
    for (const std::string& path : paths)
        if (!path.empty()) distinct.insert(path);
    return "group_" + std::to_string(distinct.size() + 1);
}

std::string GroupNameProblem(const std::string& name) {
    if (name.empty()) return "The name cannot be empty.";
    if (name.find('/') != std::string::npos) return "A group name cannot contain '/'.";
    return {};
}

void ChangeGroupPaths(std::vector<std::string>& paths, OperationRun run,
                      const std::function<std::string(const std::string&)>& mapping, std::set<std::string>& expanded) {
    // Collected apart from expanded, so that a new path recorded for one operation cannot count as
    // an expanded old path for a later one.
    std::set<std::string> recorded;
    const int count = static_cast<int>(paths.size());
    for (int op = std::max(run.first, 0); op <= run.last && op < count; ++op) {
        const std::string newPath = mapping(paths[op]);
        const std::vector<std::string> oldParts = SplitGroupPath(paths[op]);
        const std::vector<std::string> newParts = SplitGroupPath(newPath);
        // h counts levels from the innermost group. When "a/b" becomes "x/a/b", h = 1 pairs "a/b"
        // with "x/a/b" and h = 2 pairs "a" with "x/a"; the added outer "x" has no partner and is
        // not recorded.
        for (std::size_t h = 1; h <= oldParts.size() && h <= newParts.size(); ++h)
            if (expanded.count(JoinGroupPath(oldParts, oldParts.size() - h + 1)))
                recorded.insert(JoinGroupPath(newParts, newParts.size() - h + 1));
        paths[op] = newPath;
    }
    expanded.insert(recorded.begin(), recorded.end());
}

std::vector<GroupMove> GroupMoveEntries(const std::vector<std::string>& paths, OperationRun run,
                                        const std::string& runPath) {
    std::vector<GroupMove> moves;
    const int count = static_cast<int>(paths.size());
    if (run.first < 0 || run.last < run.first || run.last >= count) return moves;
    const std::vector<std::string> runParts = SplitGroupPath(runPath);
    // A group reached from both neighbours is listed once, with the side "above", since that
    // neighbour comes first.
    std::set<std::string> offered;
    const std::pair<int, const char*> neighbours[] = {{run.first - 1, "above"}, {run.last + 1, "below"}};
    for (const auto& [neighbour, side] : neighbours) {
        if (neighbour < 0 || neighbour >= count) continue;
        const std::vector<std::string> parts = SplitGroupPath(paths[neighbour]);
        std::size_t shared = 0;
        while (shared < parts.size() && shared < runParts.size() && parts[shared] == runParts[shared]) ++shared;
        // Groups shared with the run are no move, so the prefixes start one level deeper. With the
        // run in "a" and a neighbour in "a/b/c", the targets are "a/b" and "a/b/c".
        for (std::size_t i = shared + 1; i <= parts.size(); ++i) {
            const std::string target = JoinGroupPath(parts, i);
            if (!offered.insert(target).second) continue;
            moves.push_back({"Add to '" + parts[i - 1] + "' (" + side + ")", target, false});
        }
    }
    if (!runPath.empty())
        moves.push_back({"Remove from '" + GroupPathLeaf(runPath) + "'", GroupPathParent(runPath), true});
    return moves;
}
