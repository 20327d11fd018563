// The short code strings under which the project file stores the kinds of mesh
// operations, model items and analysis tasks. The numeric type codes are those
// of the item type tables; a kind that is no longer supported keeps its code so
// that old files can name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "VE" for 0 to "SSP" for 47; "" for a number of no kind.
std::string MeshOperationCode(std::int32_t typeCode);
// The type code of an exact, case-sensitive match of the whole text.
std::optional<std::int32_t> ParseMeshOperationCode(std::string_view text);

// "NFA" for 0 to "AFL" for 8; "" for any other number.
std::string TaskTypeCode(std::int32_t typeCode);
std::optional<std::int32_t> ParseTaskTypeCode(std::string_view text);

// "MAT" for 0 to "GRV" for 12; "" for any other number.
std::string ModelItemCode(std::int32_t typeCode);
std::optional<std::int32_t> ParseModelItemCode(std::string_view text);

// Mesh operation kinds whose codes old files may hold but that no longer
// exist: "TLS" (21), "MLS" (22), "TSS" (26), "TRL" (29).
bool IsRetiredMeshOperation(std::int32_t typeCode);
