// The control deck of a Nastran export bound to an analysis task: the
// executive and case control of the task's solution, the deck's own bulk
// cards (load combinations, eigenvalue extraction, parameters) and the bulk
// data, included by name or held in the same file.
#include <algorithm>

#include "exporters/NastranWriter.h"

namespace nastran_writer {

// Runs at the end of Writer::Run, because spcSid_, forceSid_, pressureSid_, gravitySid_ and
// aeroSid_ must be filled by then. Combination and eigenvalue cards are settled while case control
// is still being written, but may not stand before BEGIN BULK, so they gather in extraCards and
// follow once the branch for the solution has written that line. A null bulkData includes the bulk
// file by name, otherwise its text is copied in.
bool Writer::WriteDeck(NastranCardWriter& w, const std::string& bulkFileName, const std::ostringstream* bulkData) {
    if (!Progress(90, "Writing control deck...")) return false;
    const std::optional<ExportTask>& task = options_.task;
    const int type = task ? task->type : -1;
    std::ostringstream extraCards;  // the deck's own bulk section
    NastranCardWriter extra(extraCards, options_.fieldFormat);

    w.Line("$ Control deck exported by Tarvolen");
    w.Line(type == ExportTaskType::NaturalFrequencies ? "SOL 103"
           : type == ExportTaskType::LinearBuckling   ? "SOL 105"
                                                      : "SOL 101");
    w.Line("CEND");
    std::string title = task ? CleanLineText(task->name) : "Tarvolen export";
    // "TITLE = " takes 8 characters, so 64 more fill a 72-column line exactly.
    if (title.size() > 64) title.resize(64);
    w.Line("TITLE = " + title);

    // The stress, element force and SPC force requests hang on this flag. It is false without a
    // task too, as type is then -1.
    const bool isStatic = type == ExportTaskType::LinearStatic || type == ExportTaskType::AeroelasticStatic;
    if (options_.outDisplacements) w.Line("DISPLACEMENT" + BuildOutputRequestSuffix(options_, false));
    if (options_.outStresses && isStatic) w.Line("STRESS" + BuildOutputRequestSuffix(options_, true));
    if (options_.outElementForces && isStatic) w.Line("FORCE" + BuildOutputRequestSuffix(options_, false));
    if (options_.outSpcForces && isStatic) w.Line("SPCFORCES" + BuildOutputRequestSuffix(options_, false));
    if (options_.outStrainEnergy) w.Line("ESE" + BuildOutputRequestSuffix(options_, false));
    if (options_.outH5) {
        w.Line("OUTPUT(HDF5)");
        if (options_.outDisplacements) w.Line("DISPLACEMENT=ALL");
        if (options_.outStresses && isStatic) w.Line("STRESS(CORNER)=ALL");
        if (options_.outElementForces && isStatic) w.Line("FORCE=ALL");
        if (options_.outSpcForces && isStatic) w.Line("SPCFORCES=ALL");
        if (options_.outStrainEnergy) w.Line("ESE=ALL");
        w.Line("OUTPUT");
    }

    // Every chosen constraint that was written takes part: several are
    // joined by an SPCADD.
    std::vector<std::int64_t> spcSets;
    // A constraint that wrote no SPC1 card has no entry in spcSid_ and is passed over here. A set
    // number found twice is kept once.
    for (int id : options_.constraintIds) {
        auto it = spcSid_.find(id);
        if (it != spcSid_.end() && std::find(spcSets.begin(), spcSets.end(), it->second) == spcSets.end())
            spcSets.push_back(it->second);
    }
    std::int64_t spc = -1;
    if (spcSets.size() == 1) {
        spc = spcSets[0];
    } else if (spcSets.size() > 1) {
        // Claim may return another number than the one asked for, so the SPC line must use what it
        // returned.
        spc = spcSids_.Claim(900000);
        extra.Card("SPCADD").Int(spc);
        for (std::int64_t s : spcSets) extra.Int(s);
        extra.End();
    }
    const std::string spcLine = spc >= 0 ? "SPC = " + std::to_string(spc) : "";

    // Gives the set numbers of the loads in the order forces, pressures, gravity. An ID without an
    // entry wrote no load and drops out, and a repeated set is listed once, so that combine does
    // not add it twice.
    auto loadSets = [&](const std::vector<int>& forces, const std::vector<int>& pressures,
                        const std::vector<int>& gravity) {
        std::vector<std::int64_t> sets;
        auto add = [&](const std::map<int, std::int64_t>& map, const std::vector<int>& ids) {
            for (int id : ids) {
                auto it = map.find(id);
                if (it != map.end() && std::find(sets.begin(), sets.end(), it->second) == sets.end())
                    sets.push_back(it->second);
            }
        };
        add(forceSid_, forces);
        add(pressureSid_, pressures);
        add(gravitySid_, gravity);
        return sets;
    };
    // Returns the number for the LOAD line, or -1 for no line. A single set is named directly;
    // several need a LOAD card. Sets 3, 4 and 800001 with 900001 preferred give LOAD, 900001, 1.0,
    // then the pairs 1.0, 3 and 1.0, 4 and 1.0, 800001.
    auto combine = [&](const std::vector<std::int64_t>& sets, std::int64_t preferred) -> std::int64_t {
        if (sets.empty()) return -1;
        if (sets.size() == 1) return sets[0];
        const std::int64_t id = loadSids_.Claim(preferred);
        extra.Card("LOAD").Int(id).Real(1.0);
        for (std::int64_t s : sets) extra.Real(1.0).Int(s);
        extra.End();
        return id;
    };
    // The set number 1 is what the METHOD = 1 lines refer to. The lambda reads task without a
    // check, so call it from a branch whose type came from a task.
    auto eigrl = [&](bool lowerAlways) {
        extra.Card("EIGRL").Int(1);
        if (lowerAlways || task->lower > 0)
            extra.Real(task->lower);
        else
            extra.Blank();
        // Buckling factors may be negative, so an upper bound of 0 counts as unset there just when
        // lower is not negative: -5 and 0 are written as a range, 0 and 0 leave upper blank. For
        // frequencies an upper bound of 0 or less is blank.
        const bool upperBlank = lowerAlways ? (task->upper == 0 && task->lower >= 0) : !(task->upper > 0);
        if (upperBlank)
            extra.Blank();
        else
            extra.Real(task->upper);
        if (task->numModes >= 1)
            extra.Int(task->numModes);
        else
            extra.Blank();
        extra.End();
    };

    if (type == ExportTaskType::LinearStatic) {
        // The longest of the three lists sets the number of subcases, and a shorter list counts as
        // empty beyond its end. With three force cases and one pressure case, subcases 2 and 3
        // carry no pressure.
        const std::size_t cases = std::max({task->caseForces.size(), task->casePressures.size(),
                                            task->caseGravityLoads.size()});
        static const std::vector<int> none;
        for (std::size_t j = 0; j < cases; ++j) {
            w.Line("SUBCASE " + std::to_string(j + 1));
            w.Line("  LABEL = " + (j < task->loadCaseNames.size() ? CleanLineText(task->loadCaseNames[j])
                                                                   : "LC" + std::to_string(j + 1)));
            if (!spcLine.empty()) w.Line("  " + spcLine);
            const auto sets = loadSets(j < task->caseForces.size() ? task->caseForces[j] : none,
                                       j < task->casePressures.size() ? task->casePressures[j] : none,
                                       j < task->caseGravityLoads.size() ? task->caseGravityLoads[j] : none);
            // Each case asks for a number of its own, 900001 for the first and 900003 for the
            // third. A case without loads gets no LOAD line.
            const std::int64_t load = combine(sets, 900001 + static_cast<std::int64_t>(j));
            if (load >= 0) w.Line("  LOAD = " + std::to_string(load));
        }
        w.Line("BEGIN BULK");
    } else if (type == ExportTaskType::NaturalFrequencies) {
        w.Line("METHOD = 1");
        if (!spcLine.empty()) w.Line(spcLine);
        w.Line("BEGIN BULK");
        eigrl(false);
    } else if (type == ExportTaskType::LinearBuckling) {
        // Above the first SUBCASE, so the supports hold for the preload and the buckling step
        // alike.
        if (!spcLine.empty()) w.Line(spcLine);
        const auto sets = loadSets(options_.forceIds, options_.pressureIds, task->gravityLoads);
        if (sets.empty())
            Warn("Buckling task has no forces, pressures or gravity loads, the exported deck has no LOAD.");
        w.Line("SUBCASE 1");
        w.Line("  LABEL = Static preload");
        const std::int64_t load = combine(sets, 900000);
        if (load >= 0) w.Line("  LOAD = " + std::to_string(load));
        w.Line("SUBCASE 2");
        w.Line("  LABEL = Linear buckling");
        // Points at subcase 1, whose static preload supplies the stress state for the eigenvalue
        // step; the two numbers must stay in step.
        w.Line("  STATSUB = 1");
        w.Line("  METHOD = 1");
        w.Line("BEGIN BULK");
        eigrl(true);
        if (!task->pressureFollowsSurface) extra.Card("PARAM").Text("FOLLOWK").Text("NO").End();
    } else {
        // Aeroelastic static (its gravity loads; its pressure once tasks give
        // their results), or no task object: every chosen load together.
        if (!spcLine.empty()) w.Line(spcLine);
        auto sets = type == ExportTaskType::AeroelasticStatic
                        ? loadSets({}, {}, task->gravityLoads)
                        : loadSets(options_.forceIds, options_.pressureIds, options_.gravityIds);
        // aeroSid_ is set by Run when the task's panel cards were really written, so the LOAD card
        // cannot name an empty pressure set.
        if (type == ExportTaskType::AeroelasticStatic && aeroSid_ >= 0) sets.insert(sets.begin(), aeroSid_);
        const std::int64_t load = combine(sets, 900000);
        if (load >= 0) w.Line("LOAD = " + std::to_string(load));
        w.Line("BEGIN BULK");
    }
    if (extra.Failed()) return Fail(extra.Error());
    // The stream stands just behind BEGIN BULK here, whichever branch ran.
    w.Stream() << extraCards.str();
    if (bulkData) {
        w.Stream() << bulkData->str();
    } else {
        // A file name too long for one 72-column line goes on inside its
        // quotes on the next lines.
        const std::string include = "INCLUDE '" + bulkFileName + "'";
        // The keyword, blank and opening quote take 9 characters, so a 70-character name makes 80
        // in all: 72 on the first line and 8 on the second.
        for (std::size_t at = 0; at < include.size(); at += 72) w.Line(include.substr(at, 72));
    }
    w.Line("ENDDATA");
    return true;
}

}  // namespace nastran_writer

// Builds the part behind the request's name. With corner, F06 and OP2 it is
// (CORNER,PRINT,PLOT)=ALL, with OP2 alone (PLOT)=ALL, and with nothing chosen =ALL, without empty
// brackets.
std::string BuildOutputRequestSuffix(const NastranExportOptions& options, bool corner) {
    std::string inner = corner ? "CORNER" : "";
    std::string media = options.outF06 && options.outOp2 ? "PRINT,PLOT"
                        : options.outF06                 ? "PRINT"
                        : options.outOp2                 ? "PLOT"
                                                         : "";
    if (!media.empty()) inner += (inner.empty() ? "" : ",") + media;
    return inner.empty() ? "=ALL" : "(" + inner + ")=ALL";
}

