// The thick display model of the project's shell and beam structures as the
// 3D views draw it (views/ThickDisplay.h): one record per surface element of
// a shell structure with its thickness, one per line element of a beam
// structure with its section and section axis.
#pragma once

#include <memory>

#include "document/Results.h"

class ProjectData;

// The model of every structure (all) or of the shell and beam structures of
// the two ids (-1: none); empty without a mesh library or when no element
// contributes. Structures whose property or set is missing are skipped, set
// members outside the library's element range too.
std::shared_ptr<ThickModel> BuildThickModel(const ProjectData& project, bool all, int shellStructureId,
                                            int beamStructureId);

// Whether two models draw the same (both empty counts; NaN never equal).
bool SameThickModel(const std::shared_ptr<ThickModel>& a, const std::shared_ptr<ThickModel>& b);
