// The reader of fixed-column .geo wing-body geometry files: a title line, the
// component count, then per component a header (cuts, points per cut, a code
// giving mirroring and component type, a name) and its points, cut after cut.
// Each point becomes a node, each pair of neighbouring cuts and points a
// quadrilateral, each component a named surface element set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "importers/FemData.h"

struct GeoReadOptions {
    // In components of type digit 2 (wings), resp. 3 (horizontal tails), the
    // last point of every cut is merged into the first point of that cut.
    bool mergeWingTrailingNodes = false;
    bool mergeHorizontalTailTrailingNodes = false;
};

struct GeoComponentInfo {
    std::string name;  // the component's final name (its surface set)
    int type = 0;      // the type digit
};

// The reader's messages (errors stop the read, warnings do not by themselves)
// and the components read completely, in file order.
struct GeoReadResult : ImportMessages {
    std::vector<GeoComponentInfo> components;
};

// Limits on what one file may declare.
inline constexpr long kGeoMaxComponents = 100000;
inline constexpr long kGeoMaxCount = 1000000;           // cuts, points per cut
inline constexpr long long kGeoMaxPoints = 50000000;    // cuts x points of one component

// "Fuselage", "Wing", "Horizontal tail", "Vertical tail", "Nacelle", "Pylon",
// "Undercarriage" for the type digits 1 to 7; "Unknown component type" else.
std::string GeoComponentTypeName(int typeDigit);

// Reads the file at path (narrow, as the C library opens it). The result is
// cleared first; the model is added to: nodes and quadrilaterals are numbered
// by their position in the model's lists, so the model holds nothing, or only
// what this reader put there. Every failure adds its message and ends the read;
// what was read before stays. The progress function may be empty; when it
// answers false the read ends at once without a message.
void ReadGeoFile(GeoReadResult& result, const std::string& path, FemData& model, const GeoReadOptions& options,
                 const ImportProgress& progress);

// The same on a file's bytes already in memory.
void ReadGeoText(GeoReadResult& result, std::string_view bytes, FemData& model, const GeoReadOptions& options,
                 const ImportProgress& progress);
