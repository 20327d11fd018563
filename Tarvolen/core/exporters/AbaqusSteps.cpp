// The analysis steps of an Abaqus export and their loads: boundary
// conditions, concentrated loads, pressures (as *DLOAD or, without the load
// stiffness of a buckling task, as the nodal forces they give), gravity on
// the element set of the written elements, output requests, one step per
// task type, and the aerodynamic pressure export.
#include <algorithm>
#include <cstdio>

#include "document/VolumeBoundary.h"
#include "exporters/AbaqusWriter.h"

namespace abaqus_writer {

// Returns pairs of vertex index and restraint mask in the order of ids. A vertex held by two
// constraints appears twice, since nothing is merged here. An unknown id is skipped either way,
// and warn only decides whether it is reported: the task steps pass false, the step from chosen
// constraints passes true.
std::vector<std::pair<int, int>> Writer::ConstraintLines(const std::vector<int>& ids, bool warn) {
    std::vector<std::pair<int, int>> lines;
    for (int id : ids) {
        const ConstraintDef* c = FindById(project_.constraints, id);
        if (!c) {
            if (warn) Warn("Constraint ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        // Vid indexes the vertex ids without a check, so vertices outside the mesh are dropped
        // before any writer sees them.
        for (const auto& l : ResolveConstraintNodes(*c, mesh_))
            if (ValidVertex(l.first)) lines.push_back(l);
    }
    return lines;
}

// Expands each force into one line per loaded node. The same node can occur in several lines, and
// node indices are not checked here because WriteConcentratedLoads drops those outside the mesh.
std::vector<LoadLine> Writer::ResolveForceLines(const std::vector<int>& ids, bool warn) {
    std::vector<LoadLine> lines;
    for (int id : ids) {
        const ForceDef* f = FindById(project_.forces, id);
        if (!f) {
            if (warn) Warn("Force ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        for (const NodalForce& nf : ResolveNodalForces(*f, mesh_)) {
            LoadLine l;
            l.node = nf.node;
            std::copy(nf.components, nf.components + 6, l.c);
            lines.push_back(l);
        }
    }
    return lines;
}

// Each mask holds one bit per degree of freedom, bit 0 for degree 1 up to bit 5 for degree 6.
// Neighbouring set bits become one first-to-last range: mask 39 (bits 0, 1, 2 and 5) gives the
// ranges 1, 3 and 6, 6.
void Writer::WriteBoundary(const std::vector<std::pair<int, int>>& lines) {
    if (lines.empty()) return;
    out_ << "*BOUNDARY\n";
    for (const auto& [node, mask] : lines) {
        if (!ValidVertex(node)) continue;
        // The loop header has no increment because the body moves d itself, by one over a clear
        // bit or past a whole range.
        for (int d = 0; d < 6;) {
            if (!(mask & (1 << d))) {
                ++d;
                continue;
            }
            int e = d;
            while (e + 1 < 6 && (mask & (1 << (e + 1)))) ++e;
            out_ << Vid(node) << ", " << d + 1 << ", " << e + 1 << "\n";
            // Bit e + 1 is clear or beyond the sixth, so the next range cannot touch this one.
            d = e + 1;
        }
    }
}

// The keyword waits for the first component that is really written, so a list with nothing to
// write leaves no empty block. When the caller wrote the keyword, header starts as true and no
// second one appears.
void Writer::WriteConcentratedLoads(const std::vector<LoadLine>& lines, bool withKeyword) {
    bool header = !withKeyword;
    for (const LoadLine& l : lines) {
        if (!ValidVertex(l.node)) continue;
        for (int d = 0; d < 6; ++d) {
            if (l.c[d] == 0.0) continue;
            if (!header) out_ << "*CLOAD\n";
            header = true;
            out_ << Vid(l.node) << ", " << d + 1 << ", " << Num(l.c[d]) << "\n";
        }
    }
}

// Follows the same branches as WriteStep and must change with them: WriteGravityLoads can only
// name gravitySet_, so a step type that gains gravity has to answer true here. Any other type, or
// no task, falls through to the chosen loads, as it does there. Only the id lists are looked at,
// not whether each load resolves.
bool Writer::UsesGravity() const {
    const ExportTask* task = o_.task ? &*o_.task : nullptr;
    const int type = task ? task->type : -1;
    if (type == ExportTaskType::LinearStatic) {
        for (const auto& c : task->caseGravityLoads)
            if (!c.empty()) return true;
        return false;
    }
    if (type == ExportTaskType::LinearBuckling || type == ExportTaskType::AeroelasticStatic)
        return !task->gravityLoads.empty();
    if (type == ExportTaskType::NaturalFrequencies) return false;
    return !o_.gravityLoads.empty();
}

// Splits the acceleration into a magnitude and a unit direction, as the GRAV load type wants them:
// (0, 0, -9.81) becomes 9.81 with direction 0, 0, -1.
void Writer::WriteGravityLoads(const std::vector<int>& ids, bool withKeyword) {
    bool header = !withKeyword;
    for (int id : ids) {
        const GravityDef* g = ExportedGravity(project_, id, [this](const std::string& w) { Warn(w); });
        if (!g) continue;
        const Vec3 a = ToVec(g->acceleration);
        const double m = Norm(a);
        // Tested before the keyword is written, so a load without a set leaves no keyword behind.
        if (gravitySet_.empty()) {
            Warn("Gravity load '" + g->name + "' has no exported element to act on, skipped.");
            continue;
        }
        if (!header) out_ << "*DLOAD\n";
        header = true;
        out_ << gravitySet_ << ", GRAV, " << Num(m) << ", " << Num(a[0] / m) << ", " << Num(a[1] / m) << ", "
             << Num(a[2] / m) << "\n";
    }
}

// Turns every pressure row into single faces and hands each to visit as source (1 solid, 0 shell),
// element index, zero-based face and value. visit returns false for a face it cannot use; these
// are counted and reported once per pressure. The callers pass lambdas, so this definition must be
// visible wherever the template is called.
template <class Visit>
void Writer::ResolvePressures(const std::vector<int>& ids, Visit visit) {
    for (int id : ids) {
        const PressureDef* p = FindById(project_.pressures, id);
        if (!p) {
            Warn("Pressure ID " + std::to_string(id) + " not found, skipped.");
            continue;
        }
        int dropped = 0;
        for (const PressureRow& row : p->rows) {
            if (row.targetKind == PressureRow::FaceSet) {
                const NamedSet* fs = FindById(mesh_.faceSets, row.faceSetId);
                if (!fs || fs->setIndex < 0 || fs->setIndex >= lib_.GetNumberOfFaceSets()) continue;
                const int n = lib_.GetNumberOfFacesInSet(fs->setIndex);
                // The library numbers faces from one, while visit expects them from zero, hence
                // the subtraction.
                for (int j = 0; j < n; ++j)
                    if (!visit(lib_.GetFaceSetFaceSource(fs->setIndex, j), lib_.GetFaceSetFaceElement(fs->setIndex, j),
                               lib_.GetFaceSetFaceNumber(fs->setIndex, j) - 1, row.value))
                        ++dropped;
            } else {
                // A row names its element by id, but the visitors work with the element's index in
                // the mesh.
                const int element = surfaceIndex_.Find(row.surfaceElementId);
                if (element < 0) {
                    Warn("Pressure '" + p->name + "' references unknown element " + std::to_string(row.surfaceElementId));
                    continue;
                }
                // Sides are one-based like face numbers, so side 1 arrives as face 0 and side 2 as
                // face 1.
                if (!visit(0, element, row.side - 1, row.value)) ++dropped;
            }
        }
        if (dropped > 0)
            Warn("Pressure '" + p->name + "': " + std::to_string(dropped) +
                 " face(s) on elements not in exported structures, dropped.");
    }
}

// Builds the data line of one face, or returns false and leaves line unchanged. The element maps
// hold just the exported elements, so a failed lookup means that the element is not in the file.
// Solid faces 0 to 5 become P1 to P6.
bool Writer::PressureLine(int source, int element, int face, double value, std::string& line) const {
    if (source == 1) {
        auto it = solidEid_.find(element);
        if (it == solidEid_.end() || face < 0 || face > 5) return false;
        line = std::to_string(it->second) + ", P" + std::to_string(face + 1) + ", " + Num(value);
        return true;
    }
    if (source == 0) {
        auto it = shellEid_.find(element);
        if (it == shellEid_.end()) return false;
        // Abaqus takes a positive shell pressure along the element normal. Face 1 therefore keeps
        // its value and the other side is negated: 5 on face 0 is written as -5.
        // PressureForceLines and WriteAeroPressureLoads use the same rule and must stay in step.
        line = std::to_string(it->second) + ", P, " + Num(face == 1 ? value : -value);
        return true;
    }
    return false;
}

void Writer::WritePressureLoads(const std::vector<int>& ids, bool withKeyword) {
    bool header = !withKeyword;
    ResolvePressures(ids, [&](int source, int element, int face, double value) {
        std::string line;
        if (!PressureLine(source, element, face, value, line)) return false;
        if (!header) out_ << "*DLOAD\n";
        header = true;
        out_ << line << "\n";
        return true;
    });
}

std::vector<LoadLine> Writer::PressureForceLines(const std::vector<int>& ids) {
    std::map<int, LoadLine> sums;
    const double* xyz = lib_.GetVertexElementsDefinition();
    ResolvePressures(ids, [&](int source, int element, int face, double value) {
        std::vector<int> nodes;
        double sign = 1.0;
        Vec3 centroid{0, 0, 0};
        if (source == 1) {
            if (!solidEid_.count(element)) return false;
            const int* def = lib_.GetVolumeElementDefinition(element);
            const int type = lib_.GetVolumeElementType(element);
            if (!def) return false;
            // Type 0 has eight nodes, type 1 six and type 2 four. Another type also gets 4 here,
            // but the next check returns before that count is used.
            const int n = type == 0 ? 8 : type == 1 ? 6 : 4;
            if (type < 0 || type > 2 || face < 0 || face >= VolumeElementFaceCount(type)) return false;
            int corners[4];
            // The call fills corners and returns how many there are; assign copies them only after
            // that.
            nodes.assign(corners, corners + GetVolumeElementFaceNodes(type, def, face, corners));
            // The mean of the element's nodes serves as an inside point, from which the outward
            // side of the face is found below.
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 3; ++c) centroid[c] += xyz[3 * def[k] + c] / n;
        } else if (source == 0) {
            if (!shellEid_.count(element)) return false;
            const int* def = lib_.GetSurfaceElementDefinition(element);
            if (!def) return false;
            const int n = lib_.GetSurfaceElementType(element) == 1 ? 4 : 3;
            nodes.assign(def, def + n);
            sign = face == 1 ? 1.0 : -1.0;
        } else {
            return false;
        }
        auto p = [&](int k) { return Vec3{xyz[3 * nodes[k]], xyz[3 * nodes[k] + 1], xyz[3 * nodes[k] + 2]}; };
        auto sub = [](const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        // Half the cross product of the diagonals is a quad's area vector, also for a warped one.
        // For a triangle two edges take their place and give the same orientation: (0,0), (1,0),
        // (0,1) yields +0.5 along z.
        const Vec3 d1 = sub(p(2), p(0));
        const Vec3 d2 = nodes.size() == 4 ? sub(p(3), p(1)) : sub(p(2), p(1));
        Vec3 area = Cross(d1, d2);
        for (double& v : area) v *= 0.5;
        if (source == 1) {
            Vec3 fc{0, 0, 0};
            for (std::size_t k = 0; k < nodes.size(); ++k)
                for (int c = 0; c < 3; ++c) fc[c] += p(static_cast<int>(k))[c] / static_cast<double>(nodes.size());
            // If the area vector points away from the element's centre, the sign is turned so that
            // positive pressure pushes into the solid. The result therefore does not depend on the
            // order in which the corners are listed.
            sign = Dot(sub(fc, centroid), area) >= 0 ? -1.0 : 1.0;
        }
        for (int node : nodes) {
            // A node met for the first time starts from a zeroed LoadLine, so faces that share it
            // simply add up.
            LoadLine& l = sums[node];
            l.node = node;
            for (int c = 0; c < 3; ++c) l.c[c] += sign * value * area[c] / static_cast<double>(nodes.size());
        }
        return true;
    });
    std::vector<LoadLine> lines;
    for (auto& [node, l] : sums) lines.push_back(l);
    return lines;
}

void Writer::WriteOutputRequests() {
    std::vector<std::string> nodeVars, elementVars;
    if (o_.outputU) nodeVars.push_back("U");
    if (o_.outputRF) nodeVars.push_back("RF");
    if (o_.outputS) elementVars.push_back("S");
    if (o_.outputSF) elementVars.push_back("SF");
    if (o_.outputENER) elementVars.push_back("ENER");
    if (nodeVars.empty() && elementVars.empty()) return;
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
        return s;
    };
    out_ << "*OUTPUT, FIELD\n";
    if (!nodeVars.empty()) out_ << "*NODE OUTPUT\n" << join(nodeVars) << "\n";
    if (!elementVars.empty()) out_ << "*ELEMENT OUTPUT\n" << join(elementVars) << "\n";
}

// Picks the step layout by task type. Without a task, type is -1 and the last branch builds a step
// from the chosen constraints and loads.
void Writer::WriteStep() {
    const ExportTask* task = o_.task ? &*o_.task : nullptr;
    const int type = task ? task->type : -1;
    if (type == ExportTaskType::LinearStatic) {
        // The longest of the three lists sets the number of cases. The shorter ones are guarded by
        // index below: three force cases and one pressure case give three steps, with pressure in
        // the first alone.
        const std::size_t n =
            std::max({task->caseForces.size(), task->casePressures.size(), task->caseGravityLoads.size()});
        if (n == 0) {
            Warn("Linear static task has no load cases, no step was written.");
            return;
        }
        // One linear static step per load case, each replacing the loads of
        // the one before (OP=NEW): every case is solved on its own, as the
        // task solves it, by any reader of the file (load cases inside one
        // perturbation step are not read by every solver, and one that skips
        // them would add the cases up).
        const auto bc = ConstraintLines(task->constraints, false);
        std::set<std::string> used;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = i < task->loadCaseNames.size() ? task->loadCaseNames[i] : "LC" + std::to_string(i + 1);
            std::string label = AbaqusLabel(name);
            // Clashes are looked for among finished labels, because different names can become
            // equal there: "a,b" and "a=b" both turn into a_b. The suffix goes onto the raw name
            // so that it ends up inside any quotes.
            for (int k = 2; used.count(label); ++k) label = AbaqusLabel(name + "_" + std::to_string(k));
            used.insert(label);
            out_ << "** Load case " << i + 1 << " of " << n << " of task " << CleanLineText(task->name) << "\n";
            out_ << "*STEP, NAME=" << label << "\n*STATIC\n";
            // Abaqus carries boundary conditions on into later general steps, so the first step's
            // block holds for all cases.
            if (i == 0) WriteBoundary(bc);
            // Written even for a case without such loads, since the keyword itself removes those
            // of the previous step. The writers below get withKeyword false so that they add only
            // data lines; pressures and gravity share the one *DLOAD block.
            out_ << "*CLOAD, OP=NEW\n";
            if (i < task->caseForces.size()) WriteConcentratedLoads(ResolveForceLines(task->caseForces[i], true), false);
            out_ << "*DLOAD, OP=NEW\n";
            if (i < task->casePressures.size()) WritePressureLoads(task->casePressures[i], false);
            if (i < task->caseGravityLoads.size()) WriteGravityLoads(task->caseGravityLoads[i], false);
            WriteOutputRequests();
            out_ << "*END STEP\n";
        }
    } else if (type == ExportTaskType::LinearBuckling) {
        out_ << "*STEP, NAME=Buckling\n";
        int modes = task->numModes;
        if (modes < 1) {
            modes = 10;
            Warn("Buckling task asks for all modes within its limits, which Abaqus cannot be asked for: 10 modes were "
                 "written to the *BUCKLE step, change the number in the file if needed.");
        }
        out_ << "*BUCKLE\n" << modes << "\n";
        WriteBoundary(ConstraintLines(task->constraints, false));
        std::vector<LoadLine> lines = ResolveForceLines(task->forces, true);
        // Pressure that keeps its direction goes in as nodal forces and joins the other
        // concentrated loads in one block. Pressure that follows the surface stays a *DLOAD.
        if (!task->pressureFollowsSurface) {
            const auto p = PressureForceLines(task->pressures);
            lines.insert(lines.end(), p.begin(), p.end());
        }
        WriteConcentratedLoads(lines);
        if (task->pressureFollowsSurface) WritePressureLoads(task->pressures);
        WriteGravityLoads(task->gravityLoads);
        if (task->forces.empty() && task->pressures.empty() && task->gravityLoads.empty())
            Warn("Buckling task has no forces, pressures or gravity loads, the exported step has no load \xE2\x80\x94 "
                 "Abaqus needs a reference load pattern to compute load-factor eigenvalues.");
        WriteOutputRequests();
        out_ << "*END STEP\n";
    } else if (type == ExportTaskType::NaturalFrequencies) {
        // A limit of zero or less leaves its field blank, as does a mode count below one. Ten
        // modes with no lower limit and an upper one of 50 give 10, a blank and 50.
        const std::string lower = task->lower > 0 ? Num(task->lower) : "";
        const std::string upper = task->upper > 0 ? Num(task->upper) : "";
        out_ << "*STEP, NAME=NaturalFrequencies\n*FREQUENCY, EIGENSOLVER=LANCZOS\n"
             << (task->numModes >= 1 ? std::to_string(task->numModes) : "") << ", " << lower << ", " << upper << "\n";
        WriteBoundary(ConstraintLines(task->constraints, false));
        WriteOutputRequests();
        out_ << "*END STEP\n";
    } else if (type == ExportTaskType::AeroelasticStatic) {
        out_ << "*STEP, NAME=Aeroelastic\n*STATIC\n";
        WriteBoundary(ConstraintLines(task->constraints, false));
        if (task->hasPressure && !task->panels.empty()) {
            out_ << "*DLOAD\n";
            int dropped = 0;
            // Only case 0 of the result is used. PressureLine applies the same element lookup and
            // shell sign as for ordinary pressures.
            for (int j = 0; j < task->pressurePanelCount && j < static_cast<int>(task->panels.size()); ++j) {
                const ExportTask::Panel& panel = task->panels[static_cast<std::size_t>(j)];
                std::string line;
                if (PressureLine(panel.volume ? 1 : 0, panel.element, panel.face, task->Pressure(0, j), line))
                    out_ << line << "\n";
                else
                    ++dropped;
            }
            if (dropped > 0)
                Warn("Aero manometer pressure of task '" + task->name + "': " + std::to_string(dropped) +
                     " panel(s) on elements not in exported structures, dropped.");
        } else {
            // The step is still written, with its boundary conditions and any gravity.
            Warn(kNoAeroResults);
        }
        WriteGravityLoads(task->gravityLoads);
        WriteOutputRequests();
        out_ << "*END STEP\n";
    } else {
        // With nothing chosen no step is written at all, and the file holds the model only.
        if (o_.constraints.empty() && o_.forces.empty() && o_.pressures.empty() && o_.gravityLoads.empty()) return;
        out_ << "*STEP, NAME=Loads\n*STATIC\n";
        WriteBoundary(ConstraintLines(o_.constraints, true));
        WriteConcentratedLoads(ResolveForceLines(o_.forces, true));
        WritePressureLoads(o_.pressures);
        WriteGravityLoads(o_.gravityLoads);
        out_ << "*END STEP\n";
    }
}

// The pressure loads of an aerodynamic task's last result on the element
// numbers a model export gives (the aerodynamic pressure export); false when none was written.
bool WriteAeroPressureLoads(std::ostream& out, const MeshData& mesh, const ExportTask& task, bool sweep) {
    if (!task.hasPressure || task.panels.empty()) return false;
    ElementNumbering numbering(mesh);  // the model export's element numbers
    const int n = task.pressurePanelCount;
    int cases = 1;
    // The case count follows from the size of the stored values: 50 panels and a size of 600 give
    // 600 / 200 = 3. It is at least one, and without sweep just the first case is written.
    if (sweep && n > 0) cases = std::max<int>(1, static_cast<int>(task.pressureValues.size() / (4 * static_cast<std::size_t>(n))));
    const std::string name = CleanLineText(task.name);
    // Several cases get a step of their own, a perturbation step because Abaqus accepts *LOAD CASE
    // only there. A single case is written as a bare *DLOAD block with no step around it.
    if (cases > 1)
        out << "** Aero manometer pressure from task: " << name << ", " << cases << " load cases\n"
            << "** Linear perturbation step: the stiffness is factored once for all load cases\n"
            << "*STEP, NAME=" << AbaqusLabel(task.name) << ", PERTURBATION\n*STATIC\n";
    std::set<std::string> used;
    bool any = false;
    for (int i = 0; i < cases; ++i) {
        const std::string caseName = i < static_cast<int>(task.caseNames.size())
                                         ? task.caseNames[static_cast<std::size_t>(i)]
                                         : "Case " + std::to_string(i + 1);
        if (cases == 1) {
            out << "** Aero manometer pressure from task: " << name << (sweep ? ", " + CleanLineText(caseName) : "") << "\n";
        } else {
            out << "** " << CleanLineText(caseName) << "\n*LOAD CASE, NAME=" << AbaqusLoadCaseName(caseName, i, used)
                << "\n";
        }
        out << "*DLOAD\n";
        for (int j = 0; j < n && j < static_cast<int>(task.panels.size()); ++j) {
            const ExportTask::Panel& panel = task.panels[static_cast<std::size_t>(j)];
            const long long eid = panel.volume ? numbering.Volume(panel.element) : numbering.Surface(panel.element);
            // A negative number means the element has none in the numbering, so the panel is left
            // out.
            if (eid < 0) continue;
            const double value = task.Pressure(i, j);
            if (panel.volume) {
                if (panel.face < 0 || panel.face > 5) continue;
                out << eid << ", P" << panel.face + 1 << ", " << Num(value) << "\n";
            } else {
                out << eid << ", P, " << Num(panel.face == 1 ? value : -value) << "\n";
            }
            // Set only after a data line, so comment and keyword lines alone do not count as a
            // written load.
            any = true;
        }
        if (cases > 1) out << "*END LOAD CASE\n";
    }
    // Closes the step opened above, under the same condition.
    if (cases > 1) out << "*OUTPUT, FIELD, VARIABLE=PRESELECT\n*END STEP\n";
    return any;
}

}  // namespace abaqus_writer
