// What the parameters tab decides without windows: the commit of a value, the
// apply of a formula and the text under it, the parameters a formula editor
// offers, the arrays a coordinate array may link to, renames, and who uses a
// parameter that is to be deleted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formulas/Parameters.h"

// The text of an integer ("%d") or float ("%.15g") value editor.
std::string ParameterValueText(const Parameter& parameter);

enum class ParameterCommit {
    Reverted,   // not a number: the field shows the stored value again
    Unchanged,  // the stored value again
    Changed,    // stored
};
// Commits the text of an integer or float value editor. An integer must be a
// whole base-10 number within int32; a float a whole finite number.
ParameterCommit CommitParameterValue(Parameter& parameter, std::string_view text);

// Applies the text of a formula editor to formula parameter id. Failed: the
// formula stays and message holds "Not applied: " and the reason. Otherwise
// shownText is the normalised text the field shows.
enum class FormulaApply { Failed, Unchanged, Changed };
FormulaApply ApplyParameterFormula(ParameterMap& parameters, int id, std::string_view text, std::string& shownText,
                                   std::string& message);

// The value line under a formula: "= %.15g", or "= error: " and the reason
// (isError set).
std::string FormulaValueLine(const ParameterMap& parameters, int id, bool& isError);

// The names a formula editor offers: integers, then floats, then formulas,
// each kind in id order, leaving out the edited parameter and every one that
// depends on it; never coordinate arrays.
std::vector<std::string> FormulaEditorNames(const ParameterMap& parameters, int id);

// The ids of the coordinate arrays array id may link to, in id order: not
// itself and none that depends on it.
std::vector<int> LinkableArrays(const ParameterMap& parameters, int id);

// Switches coordinate array id to its own points (keeping the points it
// showed) or to a link (the first linkable array). False when linking is
// asked and there is no array to link to.
bool SetCoordinateArrayLinked(ParameterMap& parameters, int id, bool linked);

// The rename of parameter id to name. Accepted: the caller renames. Refused
// with an empty message: the edit is refused silently (no such parameter).
bool CheckParameterRename(const ParameterMap& parameters, int id, const std::string& name, std::string& message);

// The direct users of parameter id, as the delete question lists them: each
// operation name given, prefixed "operation ", then every other parameter that
// refers to it directly ("formula " or "coordinate array " and its name).
std::vector<std::string> ParameterUsers(const ParameterMap& parameters, int id,
                                        const std::vector<std::string>& operationNames);

// "'name' is used by:\n  - ...\n\nIt cannot be deleted while it is in use."
std::string ParameterInUseText(const std::string& name, const std::vector<std::string>& users);
