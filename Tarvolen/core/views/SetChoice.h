// What the set choosers and set pickers of dialogs decide without a window:
// the entries a set choice offers, the sets a pick in the views may choose,
// and how picked entities join or leave a set's members.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/MeshData.h"
#include "views/PickTypes.h"

// Whether a set may be chosen, by its name or its content (empty: all).
using SetFilter = std::function<bool(const NamedSet&)>;

struct SetChoiceEntries {
    std::vector<std::int32_t> ids;
    std::vector<std::string> labels;  // UTF-8
    // The position of an id among the entries, -1 when not listed.
    int IndexOf(std::int32_t id) const;
};

// The entries of a set choice: the prompt (id -2) and the empty entry (id -1)
// when their texts are not empty, then the sets in id order that pass the
// filter and whose ids are below limit; a set at or above limit (made by the
// edited operation or a later one) only when it is the bound one, marked
// " (made by this or a later operation)". The bound set is listed even when
// the filter refuses it, so the choice shows what the field holds.
SetChoiceEntries MakeSetChoiceEntries(const NamedSetMap& sets, const SetFilter& filter,
                                      const std::string& noneText, const std::string& promptText, std::int32_t limit,
                                      std::int32_t boundId);

// The filter the views use when picking for such a choice: empty when there
// is neither a filter nor a limit, else sets with ids below limit that pass.
PickSetFilter MakePickSetFilter(const SetFilter& filter, std::int32_t limit);

// Adds picked ids to members (those not yet in, in pick order) or removes
// them; members stay free of duplicates. Returns how many changed.
int ApplyPickToMembers(std::vector<std::int32_t>& members, const std::vector<std::int32_t>& picked, bool remove);
// The same for faces: a face is (kind, element, face number).
int ApplyPickToFaces(std::vector<PickedEntity>& members, const std::vector<PickedEntity>& picked, bool remove);
