/*
 * Builds the parallel id and label lists of a set choice, the matching filter for picking in the
 * views, and the merging of picks into member lists. The list and the pick filter apply the same
 * id limit and the same SetFilter, but only the list makes an exception for the bound set.
 */
#include "views/SetChoice.h"

#include <algorithm>
#include <set>
#include <tuple>

int SetChoiceEntries::IndexOf(std::int32_t id) const {
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<int>(i);
    return -1;
}

SetChoiceEntries MakeSetChoiceEntries(const NamedSetMap& sets, const SetFilter& filter,
                                      const std::string& noneText, const std::string& promptText, std::int32_t limit,
                                      std::int32_t boundId) {
    SetChoiceEntries out;
    if (!promptText.empty()) {
        out.ids.push_back(-2);
        out.labels.push_back(promptText);
    }
    if (!noneText.empty()) {
        out.ids.push_back(-1);
        out.labels.push_back(noneText);
    }
    for (const auto& [id, set] : sets.sets) {
        // The bound set skips the filter here but still has to pass the limit test below to go
        // unmarked. With limit 5, bound id 7 and sets 2, 5 and 7, the list holds 2 and a marked 7.
        if (filter && id != boundId && !filter(set)) continue;
        if (id < limit) {
            out.ids.push_back(id);
            out.labels.push_back(set.name);
        } else if (id == boundId) {
            out.ids.push_back(id);
            out.labels.push_back(set.name + " (made by this or a later operation)");
        }
    }
    return out;
}

PickSetFilter MakePickSetFilter(const SetFilter& filter, std::int32_t limit) {
    if (!filter && limit == INT_MAX) return {};
    // INT_MAX stands for no limit. The filter is captured by copy, so the result may outlive the
    // argument.
    return [filter, limit](std::int32_t id, const NamedSet& set) { return id < limit && (!filter || filter(set)); };
}

int ApplyPickToMembers(std::vector<std::int32_t>& members, const std::vector<std::int32_t>& picked, bool remove) {
    const std::size_t before = members.size();
    if (remove) {
        const std::set<std::int32_t> gone(picked.begin(), picked.end());
        std::erase_if(members, [&](std::int32_t m) { return gone.count(m) > 0; });
        return static_cast<int>(before - members.size());
    }
    std::set<std::int32_t> present(members.begin(), members.end());
    // Inserting into present also catches repeats within the pick: members 4, 9 with picks 9, 2, 2
    // become 4, 9, 2, and 1 is returned.
    for (std::int32_t id : picked)
        if (present.insert(id).second) members.push_back(id);
    return static_cast<int>(members.size() - before);
}

int ApplyPickToFaces(std::vector<PickedEntity>& members, const std::vector<PickedEntity>& picked, bool remove) {
    // Only these three values decide whether two faces are the same, both for removing and for
    // adding.
    auto key = [](const PickedEntity& f) { return std::make_tuple(f.kind, f.element, f.face); };
    const std::size_t before = members.size();
    if (remove) {
        std::set<std::tuple<int, int, int>> gone;
        for (const auto& f : picked) gone.insert(key(f));
        std::erase_if(members, [&](const PickedEntity& f) { return gone.count(key(f)) > 0; });
        return static_cast<int>(before - members.size());
    }
    std::set<std::tuple<int, int, int>> present;
    for (const auto& f : members) present.insert(key(f));
    for (const auto& f : picked)
        if (present.insert(key(f)).second) members.push_back(f);
    return static_cast<int>(members.size() - before);
}
