/*
 * Reads a Nastran bulk data deck into a FemData: the text is cut into cards, the cards are sorted
 * by keyword into lists, and Interpret runs the stages over those lists in a fixed order. The
 * lists hold pointers into the card vector, which must therefore stay alive and unchanged as long
 * as the Reader works. Stages build on one another: grids fill the node lookup that elements and
 * beams use, materials precede properties, and properties precede sets and structures.
 * ReadElements also narrows the element lists to the cards it accepted. Bad cards are reported and
 * skipped, while a refusal from the progress callback at the points that test it ends the reading
 * with the model partly filled.
 */
#include "importers/nastran/NastranReader.h"

#include "importers/nastran/NastranReaderParts.h"

namespace nastran_reader {

// Sorts the cards into the lists of the stages and sets rangeLimit, so it must run before any
// stage. Each list keeps the order of the deck, on which the rule that the first card wins relies.
void Reader::Classify(const std::vector<NastranCard>& cards) {
    // Pairs the list a keyword goes to with the switch that lets it in. A null switch means the
    // card is kept regardless, as with the coordinate systems, which grids and material axes both
    // need.
    struct Route {
        CardList Reader::*list;
        bool FemReadSwitches::*sw;
    };
    // Where several keywords share a list, as the beam properties or RBE2 and RBE3 do, the stage
    // tells them apart by card.name. A new keyword in such a list therefore needs a branch there
    // too.
    static const std::unordered_map<std::string, Route> kRoutes = {
        {"GRID", {&Reader::grids, &FemReadSwitches::readNodes}},
        {"CBAR", {&Reader::lines, &FemReadSwitches::readElements}},
        {"CBEAM", {&Reader::lines, &FemReadSwitches::readElements}},
        {"CROD", {&Reader::lines, &FemReadSwitches::readElements}},
        {"CQUAD4", {&Reader::quads, &FemReadSwitches::readElements}},
        {"CTRIA3", {&Reader::trias, &FemReadSwitches::readElements}},
        {"CHEXA", {&Reader::hexas, &FemReadSwitches::readElements}},
        {"CPENTA", {&Reader::pentas, &FemReadSwitches::readElements}},
        {"CTETRA", {&Reader::tetras, &FemReadSwitches::readElements}},
        {"MAT1", {&Reader::mat1s, &FemReadSwitches::readMaterials}},
        {"MAT8", {&Reader::orthos, &FemReadSwitches::readMaterials}},
        {"MAT9", {&Reader::orthos, &FemReadSwitches::readMaterials}},
        {"MAT11", {&Reader::orthos, &FemReadSwitches::readMaterials}},
        {"CORD1R", {&Reader::cords, nullptr}},
        {"CORD1C", {&Reader::cords, nullptr}},
        {"CORD1S", {&Reader::cords, nullptr}},
        {"CORD2R", {&Reader::cords, nullptr}},
        {"CORD2C", {&Reader::cords, nullptr}},
        {"CORD2S", {&Reader::cords, nullptr}},
        {"PSOLID", {&Reader::psolids, &FemReadSwitches::readProperties}},
        {"PSHELL", {&Reader::pshells, &FemReadSwitches::readProperties}},
        {"PBAR", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PBEAM", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PROD", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PBARL", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"PBEAML", {&Reader::beamProps, &FemReadSwitches::readProperties}},
        {"SET1", {&Reader::set1s, &FemReadSwitches::readSets}},
        {"RBE2", {&Reader::mpcs, &FemReadSwitches::readMpcs}},
        {"RBE3", {&Reader::mpcs, &FemReadSwitches::readMpcs}},
        {"GRAV", {&Reader::gravs, &FemReadSwitches::readGravity}},
        {"SPLINE1", {&Reader::splines, &FemReadSwitches::readSets}},
        {"SPLINE2", {&Reader::splines, &FemReadSwitches::readSets}},
        {"SPLINE4", {&Reader::splines, &FemReadSwitches::readSets}},
        {"SPLINE5", {&Reader::splines, &FemReadSwitches::readSets}},
    };
    for (const NastranCard& card : cards) {
        // Noted so that ReadElements can name the INCLUDE as a likely reason for missing grid
        // points.
        if (card.name == "INCLUDE") hasInclude = true;
        auto it = kRoutes.find(card.name);
        if (it != kRoutes.end() && (it->second.sw == nullptr || switches.*(it->second.sw))) {
            (this->*(it->second.list)).push_back(&card);
        } else {
            Warning("Unrecognized or unsupported card keyword '" + card.name + "' on line " + Str(card.line) +
                    " (skipping)");
        }
    }
    const std::size_t entities = grids.size() + lines.size() + quads.size() + trias.size() + hexas.size() +
                                 pentas.size() + tetras.size();
    // Needs the filled lists. A deck of 10000 grids and elements together allows ranges of 65536
    // IDs, one of 100000 allows 400000.
    rangeLimit = std::max<std::size_t>(65536, 4 * entities);
}

// Appends the IDs from first to last, both included. An empty range is no error and returns true;
// false means the range was too long and nothing was added. The limit keeps a mistyped end such as
// 5 THRU 2000000000 from filling the memory, and counting in 64 bits lets the loop end even at the
// largest 32-bit ID.
bool Reader::AppendRange(std::int64_t first, std::int64_t last, std::vector<std::int32_t>& ids,
                         const std::string& ctx) {
    if (last < first) return true;
    const std::int64_t length = last - first + 1;
    if (static_cast<std::uint64_t>(length) > rangeLimit) {
        Warning(ctx + " has a THRU range of " + Str(length) + " IDs (" + Str(first) + " THRU " + Str(last) +
                "), more than the file's model can use: the range is skipped");
        return false;
    }
    for (std::int64_t id = first; id <= last; ++id) ids.push_back(static_cast<std::int32_t>(id));
    return true;
}

// Turns RBE2 into a rigid coupling and RBE3 into an averaging one, told apart by the average flag.
// Node IDs are taken as written and not compared with the grids, so the stage may run before
// ReadGrids.
void Reader::ReadMpcs() {
    for (const NastranCard* cardPtr : mpcs) {
        const NastranCard& card = *cardPtr;
        const std::string ctx = Context(card);
        FemMpc mpc;
        if (card.name == "RBE2") {
            if (card.fields.size() < 4) {
                Warning(ctx + " has too few fields (skipping)");
                continue;
            }
            mpc.name = "RBE2_" + Str(NastranFieldInt(card, 0));
            mpc.average = false;
            mpc.masterNode = NastranFieldInt(card, 1);
            const std::string cm = TrimWhitespace(card.fields[2]);
            // The component field is a string of digits, 1 to 3 for translations and 4 to 6 for
            // rotations. 123456 ties both; 456 ties the rotations, and the translations are
            // coupled as well, with a warning.
            mpc.tieRotations = cm.find_first_of("456") != std::string::npos;
            if (cm.find_first_of("123") == std::string::npos)
                Warning(ctx + " ties components '" + cm + "' only: read as a coupling of all three translations");
            for (std::size_t f = 3; f < card.fields.size(); ++f) {
                const std::string field = Upper(TrimWhitespace(card.fields[f]));
                if (field.empty()) continue;
                if (field == "THRU") {
                    // The start of the range was already added as a plain ID, so the range goes on
                    // after it: 10 THRU 14 adds 10, then 11 to 14. The end is stepped over so that
                    // it is not added twice. A THRU with no ID before it is ignored.
                    if (!mpc.slaveNodes.empty() && f + 1 < card.fields.size()) {
                        const std::int64_t end = ParseNastranInt(card.fields[f + 1]);
                        AppendRange(static_cast<std::int64_t>(mpc.slaveNodes.back()) + 1, end, mpc.slaveNodes, ctx);
                        ++f;
                    }
                    continue;
                }
                if (field.find('.') != std::string::npos) continue;  // ALPHA
                const std::int32_t id = ParseNastranInt(field);
                if (id >= 1) mpc.slaveNodes.push_back(id);
            }
        } else {
            if (card.fields.size() < 7) {
                Warning(ctx + " has too few fields (skipping)");
                continue;
            }
            mpc.name = "RBE3_" + Str(NastranFieldInt(card, 0));
            mpc.average = true;
            mpc.masterNode = NastranFieldInt(card, 2);
            bool haveWeight = false, differs = false;
            double firstWeight = 0.0;
            // After the reference grid and its components come groups of a weight, its components
            // and its grids. A decimal point marks a weight, so 1.0, 123, 5, 6 yields the slave
            // nodes 5 and 6; UM or ALPHA ends the groups.
            for (std::size_t f = 4; f < card.fields.size(); ++f) {
                const std::string field = Upper(TrimWhitespace(card.fields[f]));
                if (field.empty()) continue;
                if (field == "UM" || field == "ALPHA") break;
                if (field.find('.') != std::string::npos) {
                    double weight = 0.0;
                    // The weights are read only to find out whether they differ, which calls for a
                    // warning. An unreadable one counts as different.
                    const bool ok = ReadNastranReal(field, weight);
                    if (!haveWeight) {
                        haveWeight = true;
                        firstWeight = weight;
                        if (!ok) differs = true;
                    } else if (!ok || !(weight == firstWeight)) {
                        differs = true;
                    }
                    // Without this step the components, for instance 123, would be taken for grid
                    // 123.
                    ++f;  // its component numbers
                    continue;
                }
                const std::int32_t id = ParseNastranInt(field);
                if (id > 0) mpc.slaveNodes.push_back(id);
            }
            if (differs)
                Warning(ctx + " has groups of different weights: they are not kept, slave nodes are weighted by the "
                              "share of the mesh each stands for");
        }
        // A coupling needs both sides; zero, negative or unreadable IDs may have left one of them
        // empty.
        if (mpc.masterNode < 1 || mpc.slaveNodes.empty()) {
            Warning(ctx + " has no master node or no slave nodes (skipping)");
            continue;
        }
        model.mpcs.push_back(std::move(mpc));
    }
}

// Stores each GRAV as the acceleration times its direction: 9.81 with (0, 0, -1) gives z = -9.81.
// The direction is not brought to unit length, so its size scales the load.
void Reader::ReadGravity() {
    std::map<std::int32_t, int> perSid;
    for (const NastranCard* cardPtr : gravs) {
        const NastranCard& card = *cardPtr;
        if (card.fields.size() < 4) {
            Warning("GRAV card on line " + Str(card.line) + " has too few fields (skipping)");
            continue;
        }
        const std::int32_t sid = NastranFieldInt(card, 0);
        const std::int32_t cid = IsBlankField(card, 1) ? 0 : NastranFieldInt(card, 1);
        // Skipped before the card is counted, so that the names of the loads that are kept have no
        // gaps.
        if (cid != 0) {
            Warning("GRAV card on line " + Str(card.line) + " is given in coordinate system " + Str(cid) +
                    ": only the basic system (CID 0) is read, give the vector in it (skipping)");
            continue;
        }
        const double a = NastranFieldReal(card, 2);
        FemGravity g;
        // Several cards may share a SID. The first is called GRAV_3, the next GRAV_3_2, and so on.
        const int k = ++perSid[sid];
        g.name = "GRAV_" + Str(sid) + (k > 1 ? "_" + Str(k) : std::string());
        g.x = a * NastranFieldReal(card, 3);
        g.y = a * NastranFieldReal(card, 4);
        g.z = a * NastranFieldReal(card, 5);
        model.gravityLoads.push_back(std::move(g));
    }
}

// Reads the grids in two passes: first each card is checked and stored with its coordinates as
// written, then those given in a local system are taken into the basic one. Returns false only
// when the progress callback stops it. At the end nodeLookup holds each stored node, which beams
// and material axes depend on.
bool Reader::ReadGrids() {
    model.nodes.reserve(grids.size());
    std::vector<std::pair<std::size_t, std::int32_t>> local;  // node index, CP
    std::vector<std::int64_t> localLine;
    // Per ID the node index and CP of its first card; per node the raw
    // coordinates and the card index.
    std::unordered_map<std::int32_t, std::pair<std::size_t, std::int32_t>> firstGrid;
    firstGrid.reserve(grids.size());
    std::vector<std::array<double, 3>> rawGrid;
    std::vector<std::size_t> firstLine;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        if (!progress.Step(i, grids.size(), 55, 65, "Parsing nodes...")) return false;
        const NastranCard& card = *grids[i];
        // A small-field line ends where its last written field ends: the
        // blank fields after it (a zero coordinate, the systems) may be cut.
        if (card.fields.empty()) {
            Error("GRID card on line " + Str(card.line) + " has insufficient fields");
            continue;
        }
        FemNode node;
        if (!ReadNastranId(card.fields[0], node.id)) {
            Error("GRID card on line " + Str(card.line) + " has invalid ID: " + card.fields[0]);
            continue;
        }
        double xyz[3] = {0.0, 0.0, 0.0};
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            // A blank coordinate stays 0, while one that cannot be read drops the whole grid, so
            // that no node lands in a wrong place unnoticed.
            const std::string& field = NastranField(card, static_cast<std::size_t>(2 + k));
            if (TrimWhitespace(field).empty()) continue;
            if (!ReadNastranReal(field, xyz[k])) {
                Error("GRID card on line " + Str(card.line) + " has invalid coordinate: " + field);
                ok = false;
            }
        }
        // The systems (CP, CD) are IDs: an integer or blank, never a real,
        // NaN or infinity read as the basic system.
        for (std::size_t f : {std::size_t{1}, std::size_t{5}}) {
            if (!ok || IsBlankField(card, f) || IsIntegerText(card.fields[f])) continue;
            Error("GRID card on line " + Str(card.line) + " has invalid coordinate system: " + card.fields[f]);
            ok = false;
        }
        if (!ok) continue;
        node.x = xyz[0];
        node.y = xyz[1];
        node.z = xyz[2];
        const std::int32_t cp = IsBlankField(card, 1) ? 0 : ParseNastranInt(card.fields[1]);
        // A grid point given twice is read once: alike, with a warning;
        // otherwise the second is an error.
        const auto [first, fresh] = firstGrid.try_emplace(node.id, model.nodes.size(), cp);
        // The comparison uses the coordinates as written together with CP, since the same three
        // numbers in another system are another point. The node index leads through firstLine to
        // the card that was kept.
        if (!fresh) {
            const std::int64_t keptLine = grids[firstLine[first->second.first]]->line;
            if (first->second.second == cp && rawGrid[first->second.first] == std::array<double, 3>{xyz[0], xyz[1], xyz[2]})
                Warning("GRID " + Str(node.id) + " on line " + Str(card.line) + " repeats the one on line " +
                        Str(keptLine) + "; read once");
            else
                Error("GRID " + Str(node.id) + " on line " + Str(card.line) +
                      " is given again with other coordinates than on line " + Str(keptLine) + " (skipped)");
            continue;
        }
        // rawGrid, firstLine and model.nodes must grow together, because the index kept in
        // firstGrid is used for all three.
        rawGrid.push_back({xyz[0], xyz[1], xyz[2]});
        firstLine.push_back(i);
        if (cp != 0) {
            local.push_back({model.nodes.size(), cp});
            localLine.push_back(card.line);
        }
        model.nodes.push_back(node);
        // ReadElements checks the nodes of the elements against this set.
        gridIds.insert(node.id);
    }
    // Coordinates given in a local system (CP) are taken into the basic
    // system. A system defined by grids (CORD1) needs those grids in the basic
    // system first, so the nodes are resolved in rounds until none is left, a
    // round resolves nothing, or the chain of such systems is longer than a
    // chain of reference systems may be (21 rounds: the reading stays linear).
    std::vector<char> pending(model.nodes.size(), 0);
    for (const auto& [index, cp] : local) pending[index] = 1;
    nodeLookup.Reserve(model.nodes.size());
    // Nodes still in local coordinates are left out of the lookup on purpose: a system defined by
    // such a grid then fails to resolve in this round, instead of being built from unconverted
    // numbers.
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        if (!pending[i]) nodeLookup.Set(model.nodes[i].id, {model.nodes[i].x, model.nodes[i].y, model.nodes[i].z});
    std::vector<std::size_t> open(local.size());
    for (std::size_t k = 0; k < local.size(); ++k) open[k] = k;
    std::vector<std::string> reasons(local.size());
    // If grid 20 lies in a system built on grid 10, and grid 10 lies in a system of its own, grid
    // 20 has to wait for grid 10. When 20 comes first in the deck it fails in the first round and
    // succeeds in the second.
    for (int round = 0; round <= 20 && !open.empty(); ++round) {
        std::vector<std::size_t> still;
        for (std::size_t k : open) {
            const auto [index, cp] = local[k];
            Frame frame;
            if (cp < 0 || !ResolveCoordinateSystem(cp, coordinates, nodeLookup, frame, reasons[k], 0, false)) {
                if (cp < 0) reasons[k] = "coordinate system " + Str(cp) + " is not defined";
                still.push_back(k);
                continue;
            }
            FemNode& node = model.nodes[index];
            const Vec3 p = ToBasic(frame, {node.x, node.y, node.z});
            node.x = p[0];
            node.y = p[1];
            node.z = p[2];
            // Entered at once, so nodes later in the same round can already build on this one.
            nodeLookup.Set(node.id, p);
        }
        // A round that settled nothing would repeat itself exactly, as the lookup has not changed.
        if (still.size() == open.size()) break;
        open.swap(still);
    }
    for (std::size_t k : open) {
        const FemNode& node = model.nodes[local[k].first];
        Warning("GRID card on line " + Str(localLine[k]) + " (ID " + Str(node.id) + ") is given in coordinate system " +
                Str(local[k].second) + ", which cannot be resolved: " + reasons[k] + "; its coordinates are read as written");
        // Entered all the same, so that elements and beams on this node still find coordinates for
        // it.
        nodeLookup.Set(node.id, {node.x, node.y, node.z});
    }
    return true;
}

// Checks the element cards and stores the good ones in two passes: the first finds repeated IDs
// over all kinds in file order, the second tests each card and fills the model kind by kind.
// Returns false only when the progress callback stops it.
bool Reader::ReadElements() {
    // Besides steering the loop, the node count is stored as the type of surface and volume
    // elements, and the cards pointer is what the loop compares to tell these two apart.
    struct Kind {
        CardList* cards;
        int nodes;
        const char* message;
    };
    const Kind kinds[] = {{&lines, 2, "Parsing CBAR/CBEAM/CROD elements..."},
                          {&quads, 4, "Parsing CQUAD4 elements..."},
                          {&trias, 3, "Parsing CTRIA3 elements..."},
                          {&hexas, 8, "Parsing CHEXA elements..."},
                          {&pentas, 6, "Parsing CPENTA elements..."},
                          {&tetras, 4, "Parsing CTETRA elements..."}};
    const std::size_t total = lines.size() + quads.size() + trias.size() + hexas.size() + pentas.size() + tetras.size();
    model.lineElements.reserve(lines.size());
    model.surfaceElements.reserve(quads.size() + trias.size());
    model.volumeElements.reserve(hexas.size() + pentas.size() + tetras.size());
    // Element IDs form one space across the kinds: a card whose ID an
    // earlier card of the file holds is read once when it repeats that card,
    // else it is an error. Looked at in file order (the cards lie in one
    // vector in that order).
    std::unordered_set<const NastranCard*> skipped;
    {
        std::vector<const NastranCard*> all;
        all.reserve(total);
        for (const Kind& kind : kinds) all.insert(all.end(), kind.cards->begin(), kind.cards->end());
        std::sort(all.begin(), all.end(), std::less<const NastranCard*>());
        std::unordered_map<std::int32_t, const NastranCard*> firstCard;
        firstCard.reserve(total);
        for (const NastranCard* card : all) {
            std::int32_t id = 0;
            // Cards with an unreadable ID are passed over without a message, as the second pass
            // reports them.
            if (card->fields.empty() || !ReadNastranId(card->fields[0], id)) continue;
            // The first card holds the ID even if the second pass refuses it, so a later card with
            // that ID is not put in its place.
            const auto [first, fresh] = firstCard.try_emplace(id, card);
            if (fresh) continue;
            const NastranCard& earlier = *first->second;
            const std::string head = "Element card " + card->name + " on line " + Str(card->line);
            if (earlier.name == card->name && earlier.fields == card->fields)
                Warning(head + " repeats element " + Str(id) + " of line " + Str(earlier.line) + "; read once");
            else
                Error(head + ": element ID " + Str(id) + " is taken by the " + earlier.name + " on line " +
                      Str(earlier.line) + " (skipped)");
            skipped.insert(card);
        }
    }
    // Elements on grid points the deck does not define (typically in an
    // INCLUDE file, which is not followed) are counted, not listed.
    std::size_t missing = 0;
    std::int64_t firstMissingLine = 0;
    std::string firstMissing;
    // With node reading switched off gridIds is empty, and the check would reject each element.
    const bool checkGrids = switches.readNodes;
    std::size_t index = 0;
    for (const Kind& kind : kinds) {
        CardList kept;
        kept.reserve(kind.cards->size());
        for (const NastranCard* cardPtr : *kind.cards) {
            if (!progress.Step(index++, total, 65, 85, kind.message)) return false;
            const NastranCard& card = *cardPtr;
            const std::string head = "Element card " + card.name + " on line " + Str(card.line);
            // The ID and the property come before the nodes, so a CQUAD4 needs 4 + 2 = 6 fields.
            // Fields past the corner nodes, such as the midside nodes of a ten-node CTETRA, are
            // not looked at here.
            if (card.fields.size() < static_cast<std::size_t>(kind.nodes) + 2) {
                Error(head + " has insufficient fields for " + Str(kind.nodes) + " nodes");
                continue;
            }
            std::int32_t id = 0;
            if (!ReadNastranId(card.fields[0], id)) {
                Error(head + " has invalid ID: " + card.fields[0]);
                continue;
            }
            std::int32_t pid = 0;
            // A blank property is accepted; CheckElementProperties mentions it later. One that is
            // written but is no valid ID drops the element.
            if (!IsBlankField(card, 1) && !ReadNastranId(card.fields[1], pid)) {
                Error(head + " has invalid property ID: " + card.fields[1]);
                continue;
            }
            // Unused places stay -1 and go into the model that way: a triangle has -1 as its
            // fourth node, a CTETRA in its last four.
            std::int32_t nodes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
            bool ok = true;
            for (int k = 0; k < kind.nodes && ok; ++k) {
                if (!ReadNastranId(card.fields[2 + k], nodes[k])) {
                    Error(head + " has invalid node ID: " + card.fields[2 + k]);
                    ok = false;
                }
            }
            if (!ok) continue;
            // Comes after the format checks, so a repeated card that is also malformed gets its
            // own message.
            if (skipped.count(cardPtr)) continue;
            if (checkGrids) {
                int absent = -1;
                for (int k = 0; k < kind.nodes && absent < 0; ++k)
                    if (!gridIds.count(nodes[k])) absent = k;
                if (absent >= 0) {
                    // The kinds are walked one after another, not in file order, so the line
                    // numbers decide which element is named as the first.
                    if (missing++ == 0 || card.line < firstMissingLine) {
                        firstMissingLine = card.line;
                        firstMissing = card.name + " " + Str(id) + " on line " + Str(card.line) + " names GRID " +
                                       Str(nodes[absent]);
                    }
                    continue;
                }
            }
            // Becomes the new list of this kind after the loop. Later stages thus need not test
            // again for repeated, malformed or dangling elements.
            kept.push_back(cardPtr);
            // Two nodes mean a bar, but four may be a CQUAD4 or a CTETRA, so surfaces are
            // recognised by their list and not by their node count.
            if (kind.nodes == 2) {
                model.lineElements.push_back({id, nodes[0], nodes[1]});
            } else if (kind.cards == &quads || kind.cards == &trias) {
                FemSurfaceElement e;
                e.id = id;
                e.type = kind.nodes;
                std::copy(nodes, nodes + 4, e.nodes);
                model.surfaceElements.push_back(e);
            } else {
                FemVolumeElement e;
                e.id = id;
                e.type = kind.nodes;
                std::copy(nodes, nodes + 8, e.nodes);
                model.volumeElements.push_back(e);
            }
        }
        // What follows (property sets, beams) sees the elements read only.
        kind.cards->swap(kept);
    }
    // One message for all of them, since a deck whose grids are elsewhere would otherwise report
    // nearly each element.
    if (missing > 0)
        Error(Str(static_cast<std::int64_t>(missing)) + " element(s) name grid points the deck does not define (the "
              "first: " + firstMissing + ")" +
              (hasInclude ? "; the deck's INCLUDE files are not read, import the file that holds the grid points"
                          : "") +
              "; they are skipped");
    return true;
}

// The element IDs of the cards, grouped by their property ID (field 1), in
// card order: one walk over the cards.
std::unordered_map<std::int32_t, std::vector<std::int32_t>> ElementsByProperty(std::initializer_list<const CardList*> families) {
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> out;
    for (const CardList* cards : families)
        for (const NastranCard* card : *cards) {
            if (card->fields.size() < 2) continue;
            const std::int32_t eid = ParseNastranInt(card->fields[0]);
            // The cards were checked by ReadElements, whose narrowed lists are walked here; this
            // walk reports nothing itself.
            if (eid > 0) out[ParseNastranInt(card->fields[1])].push_back(eid);
        }
    return out;
}

// Adds the elements of each property to the set PID_n. A property without elements still gets its
// set, left empty, because ReadStructures refers to it by name.
void MakePropertySets(const std::map<std::int32_t, std::string>& properties,
                      const std::unordered_map<std::int32_t, std::vector<std::int32_t>>& elements,
                      std::map<std::string, FemIdSet>& sets) {
    for (const auto& [pid, name] : properties) {
        FemIdSet& set = sets["PID_" + Str(pid)];
        auto it = elements.find(pid);
        if (it != elements.end()) set.insert(set.end(), it->second.begin(), it->second.end());
    }
}

// Makes one set for each property ID named by a bar, whether or not a card defines that property.
// It must follow ReadBeams: try_emplace leaves a set of the same name untouched, so sets stored
// during the beam grouping win.
void Reader::MakeLineSets() {
    std::map<std::int32_t, std::vector<std::int32_t>> byPid;
    for (const NastranCard* card : lines) {
        if (card->fields.size() < 2) continue;
        const std::int32_t eid = ParseNastranInt(card->fields[0]);
        std::vector<std::int32_t>& ids = byPid[ParseNastranInt(card->fields[1])];
        if (eid > 0) ids.push_back(eid);
    }
    for (auto& [pid, ids] : byPid) model.lineSets.try_emplace("PID_" + Str(pid), std::move(ids));
}

// Compares the elements with the properties that were accepted, so it has to run after ReadPshell,
// ReadPsolid and ReadBeams. An element whose property card was refused is counted too. The outcome
// is a single warning with a count; the elements stay in the model.
void Reader::CheckElementProperties() {
    // Exactly one of properties and ids is set in each entry, as beams keep a plain set of PIDs
    // where shells and solids keep a map to names. The test below picks whichever is not null.
    struct Family {
        std::initializer_list<const CardList*> cards;
        const std::map<std::int32_t, std::string>* properties;
        const std::set<std::int32_t>* ids;
        const char* defining;
    };
    const Family families[] = {
        {{&quads, &trias}, &shellProperties, nullptr, "PSHELL"},
        {{&hexas, &pentas, &tetras}, &solidProperties, nullptr, "PSOLID"},
        {{&lines}, nullptr, &beamPids, "PBAR, PBEAM, PROD, PBARL or PBEAML"},
    };
    std::size_t undefined = 0;
    const NastranCard* firstCard = nullptr;
    std::string first;
    for (const Family& family : families)
        for (const CardList* cards : family.cards)
            for (const NastranCard* card : *cards) {
                const bool blank = IsBlankField(*card, 1);
                const std::int32_t pid = blank ? 0 : ParseNastranInt(card->fields[1]);
                const bool defined = !blank && (family.properties ? family.properties->count(pid) > 0
                                                                  : family.ids->count(pid) > 0);
                if (defined) continue;
                ++undefined;
                // The lists are walked by family, so the element with the smallest line number has
                // to be looked for.
                if (firstCard && firstCard->line <= card->line) continue;
                firstCard = card;
                first = card->name + " " + NastranField(*card, 0) + " on line " + Str(card->line) +
                        (blank ? std::string(" gives no property ID")
                               : " names property " + Str(pid) + ", which no " + family.defining +
                                     " card of the deck defines");
            }
    if (undefined > 0)
        Warning(Str(static_cast<std::int64_t>(undefined)) + " element(s) have no property (the first: " + first +
                "); they are read without a property and belong to no property set");
}

// Collects the SET1 cards by SID and keeps those a spline names, as vertex sets. The meaning of a
// SET1 depends on who refers to it, so the decision can only be taken once all cards are read.
void Reader::ReadSet1() {
    std::map<std::int32_t, std::pair<std::string, std::vector<std::int32_t>>> sets;
    for (std::size_t i = 0; i < set1s.size(); ++i) {
        progress.Step(i, set1s.size(), 99, 100, "Parsing SET1 sets...");
        const NastranCard& card = *set1s[i];
        const std::string ctx = "SET1 card on line " + Str(card.line);
        if (card.fields.size() < 2) {
            Error(ctx + " has insufficient fields (requires SID and at least one ID)");
            continue;
        }
        const std::int32_t sid = ParseNastranInt(card.fields[0]);
        if (sid <= 0) {
            Error(ctx + " has invalid SID: " + card.fields[0]);
            continue;
        }
        std::vector<std::int32_t> ids;
        for (std::size_t f = 1; f < card.fields.size(); ++f) {
            const std::string field = Upper(TrimWhitespace(card.fields[f]));
            if (field == "THRU" && f > 1 && f + 1 < card.fields.size()) {
                // The last listed ID (0 when none) stands for the start of the range.
                const std::int64_t first = ids.empty() ? 0 : ids.back();
                const std::int64_t last = ParseNastranInt(card.fields[f + 1]);
                std::vector<std::int32_t> range;
                // The range goes on after the last ID: 1 THRU 5 adds 1, then 2 to 5. It is built
                // in a vector of its own so that a 0 can be left out, which occurs when the start
                // is negative. An end not above the start adds nothing.
                if (last > first && AppendRange(first + 1, last, range, ctx))
                    for (std::int32_t id : range)
                        if (id != 0) ids.push_back(id);
                ++f;
                continue;
            }
            const std::int32_t id = ParseNastranInt(field);
            if (id != 0) ids.push_back(id);
        }
        // A later card with the same SID replaces the earlier one, unlike grids and materials,
        // where the first stays.
        sets[sid] = {"SET1_" + Str(sid), std::move(ids)};
    }
    std::set<std::int32_t> referenced;
    // SETG is field 4 on all four spline cards, so one test serves them.
    for (const NastranCard* card : splines)
        if (card->fields.size() >= 5 && ParseNastranInt(card->fields[4]) > 0)
            referenced.insert(ParseNastranInt(card->fields[4]));
    for (auto& [sid, set] : sets) {
        if (referenced.count(sid) != 0) {
            model.vertexSets[set.first] = std::move(set.second);
        } else {
            Warning("SET1 " + Str(sid) +
                    " is not referenced by a supported card (SETG of SPLINE1/2/4/5), so its meaning is unknown - "
                    "skipped");
        }
    }
}

// Runs the stages in the order their data requires. The switches select stages, but the order must
// stay: a stage moved ahead of one it depends on would find its lookups empty and report good
// cards as unknown.
void Interpret(Reader& r, const std::vector<NastranCard>& cards, const ImportProgress& progress) {
    if (progress && !progress(55, "Classifying cards...")) return;
    r.Classify(cards);
    // Needed by ReadGrids for local coordinates and again by ReadStructures for material axes, so
    // it is built before either.
    r.coordinates = BuildCoordTable(r.cords);
    const FemReadSwitches& s = r.switches;
    if (!r.mpcs.empty()) r.ReadMpcs();
    if (!r.gravs.empty()) r.ReadGravity();
    // False means the user stopped the reading, not that a card was bad; bad cards are reported
    // and the stage goes on.
    if (s.readNodes && !r.ReadGrids()) return;
    if (s.readElements && !r.ReadElements()) return;
    if (s.readMaterials) {
        r.ReadMat1();
        r.ReadOrthotropic();
    }
    if (s.readProperties) r.ReadPshell();
    // Follows ReadPshell, which fills shellProperties, and comes before ReadStructures, which
    // names these sets.
    if (s.readSets && !r.shellProperties.empty()) {
        if (!r.progress.Step(0, 1, 87, 89, "Generating element sets from properties...")) return;
        MakePropertySets(r.shellProperties, ElementsByProperty({&r.quads, &r.trias}), r.model.surfaceSets);
    }
    if (s.readProperties) r.ReadPsolid();
    if (s.readSets && !r.solidProperties.empty()) {
        if (!r.progress.Step(0, 1, 91, 99, "Generating element sets from properties...")) return;
        MakePropertySets(r.solidProperties, ElementsByProperty({&r.hexas, &r.pentas, &r.tetras}), r.model.volumeSets);
    }
    // Structures tie a property to a set, so they are made only when both are wanted.
    if (s.readProperties && s.readSets) r.ReadStructures();
    if (s.readProperties && !r.beamProps.empty()) r.ReadBeams();
    // A deck of mesh only (no property card) says nothing of properties.
    if (s.readProperties && s.readElements && !(r.pshells.empty() && r.psolids.empty() && r.beamProps.empty()))
        r.CheckElementProperties();
    // Placed after ReadBeams so that the line sets it made are not overwritten.
    if (s.readSets && !r.lines.empty()) r.MakeLineSets();
    if (s.readSets && !r.set1s.empty()) r.ReadSet1();
    // Nothing is left to stop, so the answer is not looked at.
    if (progress) progress(100, "Parsing complete");
}

}  // namespace nastran_reader

using namespace nastran_reader;

// Reads a deck held in memory. The model is emptied before anything else, so a reading that fails
// or is stopped early never leaves old content behind.
void ParseNastranBulkDataText(ImportMessages& messages, std::string_view text, FemData& model,
                              const FemReadSwitches& switches, const ImportProgress& progress) {
    model.Clear();
    if (progress && !progress(0, "Reading file...")) return;
    std::vector<NastranCard> cards;
    // A nonzero result ends the reading with the model still empty.
    if (ReadNastranCardsText(text, cards, progress) != 0) return;
    // The cards are declared before the reader, which points into them, and so outlive it.
    Reader reader(messages, model, switches, progress);
    Interpret(reader, cards, progress);
}

// The same for a deck on disk; the only difference is that the cards come from the path and the
// reading of the file may add to the errors. Changes to the sequence here belong in the text
// version as well.
void ParseNastranBulkData(ImportMessages& messages, const std::string& path, FemData& model,
                          const FemReadSwitches& switches, const ImportProgress& progress) {
    model.Clear();
    if (progress && !progress(0, "Reading file...")) return;
    std::vector<NastranCard> cards;
    if (ReadNastranCards(path, cards, progress, messages.errors) != 0) return;
    Reader reader(messages, model, switches, progress);
    Interpret(reader, cards, progress);
}
