// The Nastran bulk data reader: the cards of a file (NastranCards.h) become
// the imported model. Supported cards: GRID (coordinates given in a local
// system CP are taken into the basic system), CBAR, CBEAM, CROD, CQUAD4,
// CTRIA3, CHEXA, CPENTA, CTETRA (corner nodes), MAT1, MAT8, MAT9 (orthotropic
// only), MAT11, CORD1R/C/S, CORD2R/C/S, PSHELL, PSOLID, PBAR, PBEAM, PROD,
// PBARL, PBEAML, SET1 (as the node set of a SPLINE1/2/4/5), RBE2, RBE3, GRAV.
// Every other card is skipped with a warning naming it and its line.
//
// Names the reader gives: MAT1_<MID> (MAT8_, MAT9_, MAT11_), PSHELL_<PID>,
// PSOLID_<PID>, PBAR_<PID> (the beam card's name), element sets PID_<PID>
// (with _ORIENT<k> when the material axes or beam orientations of one
// property differ, beam properties with _OFFSET<k> when beam offsets do),
// structures STRUCT_<property>, node sets SET1_<SID>, couplings RBE2_<EID>
// and RBE3_<EID>, gravity loads GRAV_<SID> (GRAV_<SID>_<k> from the second of
// a SID on).
//
// Card content never stops the reader: a card it cannot use is reported
// (errors and warnings quote the card and its line) and left out. Element
// sets of properties are built in one walk over the element cards.
#pragma once

#include <string>
#include <string_view>

#include "importers/FemData.h"

// Reads the file at path (narrow, as the C library opens it) into model,
// which is emptied first; messages are added to. Progress from 0 to 100; when
// the progress function answers false the reading ends with what was read
// so far, without a message.
void ParseNastranBulkData(ImportMessages& messages, const std::string& path, FemData& model,
                          const FemReadSwitches& switches, const ImportProgress& progress);

// The same on a file's text in memory.
void ParseNastranBulkDataText(ImportMessages& messages, std::string_view text, FemData& model,
                              const FemReadSwitches& switches, const ImportProgress& progress);
