/*
 * Translates between the numeric type codes of mesh operations, tasks and model items and the
 * short texts that stand for them in a project file. Each kind has one table in which an entry's
 * index is its type code, and the public functions pass their table to two shared lookups, one for
 * each direction. Moving or removing an entry therefore changes the number its text is read back
 * as.
 */
#include "projectfile/ProjectFileCodes.h"

#include <array>
#include <span>

namespace {

// Indexed by type code.
constexpr std::array<const char*, 48> kMeshOperationCodes = {
    "VE",  "SE",  "VOE", "SES", "VES", "FS",  "EXV", "EXL", "VESN", "MCV", "DVE", "DLE",
    "DSE", "DVO", "DFS", "LE",  "LES", "EXS", "SCV", "LBV", "LCI",  "TLS", "MLS", "MGL",
    "LFT", "FAN", "TSS", "MGS", "VSW", "TRL", "XTR", "XRO", "XMI",  "CPY", "CTR", "CRO",
    "CSC", "CMI", "MGV", "MGO", "RVL", "LSW", "OPH", "SSW", "RVV",  "RVS", "LSP", "SSP"};

constexpr std::array<const char*, 9> kTaskCodes = {"NFA", "LSA", "BCK", "ASS", "AES", "ATR", "AAM", "ASW", "AFL"};

constexpr std::array<const char*, 13> kModelItemCodes = {"MAT", "SHP", "SLP", "SHS", "SLS", "BND", "CNS",
                                                          "FRC", "PRS", "MPC", "BMP", "BMS", "GRV"};

std::string CodeOf(std::span<const char* const> table, std::int32_t typeCode) {
    if (typeCode < 0 || static_cast<std::size_t>(typeCode) >= table.size()) return {};
    return table[static_cast<std::size_t>(typeCode)];
}

// Compares whole texts, so "VE" does not match "VES"; a text that is in no entry, the empty one
// included, gives nullopt.
std::optional<std::int32_t> Parse(std::span<const char* const> table, std::string_view text) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (text == table[i]) return static_cast<std::int32_t>(i);
    return std::nullopt;
}

}  // namespace

std::string MeshOperationCode(std::int32_t typeCode) { return CodeOf(kMeshOperationCodes, typeCode); }
std::optional<std::int32_t> ParseMeshOperationCode(std::string_view text) { return Parse(kMeshOperationCodes, text); }

std::string TaskTypeCode(std::int32_t typeCode) { return CodeOf(kTaskCodes, typeCode); }
std::optional<std::int32_t> ParseTaskTypeCode(std::string_view text) { return Parse(kTaskCodes, text); }

std::string ModelItemCode(std::int32_t typeCode) { return CodeOf(kModelItemCodes, typeCode); }
std::optional<std::int32_t> ParseModelItemCode(std::string_view text) { return Parse(kModelItemCodes, text); }

// ParseMeshOperationCode still returns a number for these four kinds, so a caller that must not
// accept them has to ask here as well.
bool IsRetiredMeshOperation(std::int32_t typeCode) {
    return typeCode == 21 || typeCode == 22 || typeCode == 26 || typeCode == 29;
}
