// The finishing stages of the Abaqus input file reader, run once the walk
// has collected the file: materials, element sets, orientations and section
// structures, beam sections, surfaces, couplings and gravity loads.
#include "importers/abaqus/AbaqusReaderParts.h"

namespace abaqus_reader {

// ---- Finishing: materials -----------------------------------------------------------

void Reader::FinishMaterials() {
    // Turns the collected *ELASTIC data into constants of the materials already in the model; data
    // for a name the model does not hold is passed over. The orthotropic flag set here decides in
    // ResolveSectionOrientations whether a section gets material axes, so this stage has to run
    // before FinishSectionStructures.
    for (const auto& [name, elastic] : elastic_) {
        const auto it = model_.materials.find(name);
        if (it == model_.materials.end()) continue;
        MaterialDef& m = it->second;
        // These two types spread their nine constants over two data lines, the others use one.
        // Only the lines of the first temperature are joined into v; further lines lead to the
        // warning.
        const bool twoLines = elastic.type == "ENGINEERING CONSTANTS" || elastic.type == "ORTHOTROPIC";
        const std::size_t perTemperature = twoLines ? 2 : 1;
        const std::size_t needed = elastic.type == "ISOTROPIC" ? 2 : elastic.type == "LAMINA" ? 6 : 9;
        std::vector<double> v;
        for (std::size_t i = 0; i < std::min(perTemperature, elastic.lines.size()); ++i)
            v.insert(v.end(), elastic.lines[i].begin(), elastic.lines[i].end());
        if (elastic.lines.size() > perTemperature)
            Warning("Material " + name + ": *ELASTIC depends on temperature or field variables, the values of the first data " +
                    (twoLines ? "lines" : "line") + " are used");
        // Pads short data with zeros so that the fixed indices below stay in range. An ISOTROPIC
        // line with only a modulus thus gets a Poisson's ratio of 0.
        v.resize(std::max(v.size(), needed), 0.0);
        if (elastic.type == "ISOTROPIC") {
            m.youngsModulus = v[0];
            m.poissonsRatio = v[1];
            continue;
        }
        // All branches fill c in one order: E1, E2, E3, nu12, nu13, nu23, G12, G13, G23. The
        // stability check and the copy into the material rely on it.
        double c[9];
        if (elastic.type == "ENGINEERING CONSTANTS") {
            std::copy(v.begin(), v.begin() + 9, c);
        } else if (elastic.type == "LAMINA") {
            double e1 = v[0], e2 = v[1], nu12 = v[2], g12 = v[3], g13 = v[4], g23 = v[5];
            if (!(g13 > 0.0) || !(g23 > 0.0)) {
                Warning("Material " + name +
                        ": *ELASTIC, TYPE=LAMINA gives no transverse shear moduli G13, G23: G12 is used for them");
                if (!(g13 > 0.0)) g13 = g12;
                if (!(g23 > 0.0)) g23 = g12;
            }
            // Uses the relation G23 = E2 / (2 (1 + nu23)) of a material that is isotropic across
            // the fibres. E2 = 9000 and G23 = 3200 give 9000 / 6400 - 1 = 0.406; G23 = 5000 would
            // give -0.1 and is clamped to 0. Without a positive G23 even after the G12 fallback,
            // nu12 is taken.
            const double nu23 = g23 > 0.0 ? std::clamp(e2 / (2.0 * g23) - 1.0, 0.0, 0.49) : nu12;
            const double values[9] = {e1, e2, e2, nu12, nu12, nu23, g12, g13, g23};
            std::copy(values, values + 9, c);
        } else {  // ORTHOTROPIC
            const double d[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
            double engineering[6];
            // The first six values are stiffness terms and must be inverted together into three
            // moduli and three Poisson's ratios. The last three are shear moduli already and are
            // copied unchanged.
            if (!EngineeringConstantsFromStiffness(d, engineering)) {
                Error("Material " + name + ": *ELASTIC, TYPE=ORTHOTROPIC: its stiffness matrix is singular");
                continue;
            }
            std::copy(engineering, engineering + 6, c);
            c[6] = v[6];
            c[7] = v[7];
            c[8] = v[8];
        }
        // A refused set of constants leaves the material in the model without the orthotropic
        // flag, so its sections are still built, but without material axes.
        if (!IsOrthotropicMaterialStable(c)) {
            Error("Material " + name + ": *ELASTIC, TYPE=" + elastic.type +
                  ": the constants give no stable material (moduli must be positive, the stiffness positive definite)");
            continue;
        }
        m.orthotropic = true;
        std::copy(c, c + 9, m.orthotropicConstants);
        // The isotropic fields are filled as well, with E1 and nu12, so code that reads only these
        // does not find them unset.
        m.youngsModulus = c[0];
        m.poissonsRatio = c[3];
    }
    // A material without elastic constants has no stiffness: say so rather
    // than import a modulus of 0 silently.
    for (const std::string& name : materialsMade_)
        if (!elastic_.count(name))
            Warning("Material " + name + " has no *ELASTIC constants: its Young's modulus is 0");
    // Runs over the sections rather than the materials, because a LAMINA needs the assumed values
    // only when a solid uses it. The text after the first '_' of the property name is the element
    // set.
    for (const auto& [property, material] : model_.solidProperties) {
        const auto it = elastic_.find(material);
        if (it != elastic_.end() && it->second.type == "LAMINA")
            Warning("*SOLID SECTION of ELSET " + property.substr(property.find('_') + 1) + ": material " + material +
                    " is a LAMINA (plane stress): E3 = E2, nu13 = nu12 and nu23 from E2 and G23 are assumed");
    }
}

// ---- Finishing: element sets ---------------------------------------------------------

void Reader::FinishElementSets() {
    // Splits every element set by the kind of its members, since the model keeps line, surface and
    // volume sets apart. The later stages look sets up by name in these three maps, so this must
    // run before section structures, beam sections and surfaces.
    if (elsets_.empty()) return;
    std::unordered_set<std::int32_t> lines, surfaces, volumes;
    for (const FemLineElement& e : model_.lineElements) lines.insert(e.id);
    for (const FemSurfaceElement& e : model_.surfaceElements) surfaces.insert(e.id);
    for (const FemVolumeElement& e : model_.volumeElements) volumes.insert(e.id);
    for (const auto& [name, members] : elsets_) {
        FemIdSet& l = model_.lineSets[name];
        FemIdSet& s = model_.surfaceSets[name];
        FemIdSet& v = model_.volumeSets[name];
        for (const std::int32_t id : members) {
            if (lines.count(id))
                l.push_back(id);
            else if (surfaces.count(id))
                s.push_back(id);
            else if (volumes.count(id))
                v.push_back(id);
        }
        // Removes what stayed empty, so that finding a name later means it has members. The
        // references l, s and v are dead after their erase, which is why this comes last in the
        // loop.
        if (l.empty()) model_.lineSets.erase(name);
        if (s.empty()) model_.surfaceSets.erase(name);
        if (v.empty()) model_.volumeSets.erase(name);
    }
}

// ---- Finishing: orientations and section structures ----------------------------------

bool Reader::AxesOf(const Orientation& o, const double* coordinates, Vec3 axes[3], int& rotationAxis,
                    std::string& failure) const {
    // Computes three perpendicular unit axes, right-handed, from points a, b and c. Coordinates
    // that are not null hold a and b for one element of a distribution, with c at the origin;
    // otherwise the points come from the orientation's own first data line. On false, failure
    // holds a phrase for the caller's message and axes must not be used.
    if (o.system != "RECTANGULAR" && o.system != "Z RECTANGULAR") {
        failure = "SYSTEM=" + o.system + " is not supported (only RECTANGULAR and Z RECTANGULAR)";
        return false;
    }
    if (o.definition != "COORDINATES" && o.definition != "NODES") {
        failure = "DEFINITION=" + o.definition + " is not supported (only COORDINATES and NODES)";
        return false;
    }
    Vec3 a{}, b{}, c{};
    if (coordinates) {
        a = {coordinates[0], coordinates[1], coordinates[2]};
        b = {coordinates[3], coordinates[4], coordinates[5]};
    } else if (o.definition == "NODES") {
        const std::vector<std::string> none;
        const std::vector<std::string>& line = o.lines.empty() ? none : o.lines[0];
        // Finds a node by a linear search over the whole model, at most three times per
        // orientation. False covers a missing field, a field that is no integer and an unknown
        // node alike.
        auto node = [&](std::size_t index, Vec3& point) {
            if (index >= line.size() || !IsInteger(line[index])) return false;
            const std::int32_t id = IdOf(line[index]);
            for (const FemNode& n : model_.nodes)
                if (n.id == id) {
                    point = {n.x, n.y, n.z};
                    return true;
                }
            return false;
        };
        if (!node(0, a)) {
            failure = "its point a is not a known node";
            return false;
        }
        if (!node(1, b)) {
            failure = "its point b is not a known node";
            return false;
        }
        // Point c is optional: when its field is missing or empty, c keeps its initial value, the
        // origin. A given but unknown node is still an error.
        if (line.size() > 2 && !line[2].empty() && !node(2, c)) {
            failure = "its point c is not a known node";
            return false;
        }
    } else {
        if (o.lines.empty() || o.lines[0].size() < 6) {
            failure = "its first data line has fewer than six coordinates";
            return false;
        }
        double values[9] = {};
        // Empty fields and fields past the end of the line count as 0, so a line of six numbers
        // leaves c at the origin. Fields beyond the ninth are ignored.
        for (std::size_t i = 0; i < std::min<std::size_t>(9, o.lines[0].size()); ++i) {
            const std::string& field = o.lines[0][i];
            if (field.empty()) continue;
            if (!IsNumber(field)) {
                failure = "its points are not coordinates";
                return false;
            }
            values[i] = RealOf(field);
        }
        a = {values[0], values[1], values[2]};
        b = {values[3], values[4], values[5]};
        c = {values[6], values[7], values[8]};
    }
    const Vec3 u = Sub(a, c), w = Sub(b, c), n = Cross(u, w);
    const double lu = Norm(u);
    // The length of n grows with the square of the coordinates, so the limit is tied to lu squared
    // and does not depend on the length unit. For a = (1,0,0), b = (2,0,0) and c at the origin n
    // is zero, and the points are refused.
    if (lu == 0.0 || Norm(n) <= 1e-9 * lu * lu) {
        failure = "its points a, b and c do not span a plane";
        return false;
    }
    // For RECTANGULAR, a lies on axis 1 and b in the plane of axes 1 and 2. For Z RECTANGULAR, a
    // lies on axis 3 and b in the plane of axes 1 and 3: a = (0,0,1), b = (1,0,0) gives n =
    // (0,1,0) as axis 2 and (1,0,0) as axis 1. The order of the factors in each Cross keeps the
    // system right-handed.
    if (o.system == "RECTANGULAR") {
        axes[0] = Scale(u, 1.0 / lu);
        axes[2] = Scale(n, 1.0 / Norm(n));
        axes[1] = Cross(axes[2], axes[0]);
    } else {
        axes[2] = Scale(u, 1.0 / lu);
        axes[1] = Scale(n, 1.0 / Norm(n));
        axes[0] = Cross(axes[1], axes[2]);
    }
    rotationAxis = 1;
    double angle = 0.0;
    if (o.lines.size() >= 2 && !o.lines[1].empty() && !o.lines[1][0].empty()) {
        // The clamp comes before the narrowing to int, so a huge number stays outside 1 to 3 and
        // is refused below instead of wrapping into a valid axis.
        rotationAxis = static_cast<int>(std::clamp<long long>(IntOf(o.lines[1][0]), -1000, 1000));
        if (o.lines[1].size() > 1 && !o.lines[1][1].empty()) angle = RealOf(o.lines[1][1]);
    }
    if (rotationAxis < 1 || rotationAxis > 3) {
        failure = "its axis of additional rotation is not 1, 2 or 3";
        return false;
    }
    // Turns the two other axes about axis k by the angle in degrees (Rodrigues' formula). With 90
    // degrees about axis 3, (1,0,0) becomes (0,1,0) and (0,1,0) becomes (-1,0,0). v is a copy,
    // because axes[i] is overwritten component by component.
    if (angle != 0.0) {
        const double theta = angle * 3.141592653589793 / 180.0, cs = std::cos(theta), sn = std::sin(theta);
        const Vec3 k = axes[rotationAxis - 1];
        for (int i = 0; i < 3; ++i) {
            if (i == rotationAxis - 1) continue;
            const Vec3 v = axes[i], kv = Cross(k, v);
            const double kdv = Dot(k, v);
            for (int j = 0; j < 3; ++j) axes[i][j] = v[j] * cs + kv[j] * sn + k[j] * kdv * (1.0 - cs);
        }
    }
    return true;
}

// Returns the material axes of a section in one of three forms: empty when there are none to apply
// or an error was logged, a single entry under key 0 when one orientation holds for the whole
// section, or one entry per element ID when a distribution gives them. An error does not drop the
// section: FinishSectionStructures then stores it without axes.
std::map<std::int32_t, std::array<double, 6>> Reader::ResolveSectionOrientations(
    const std::string& property, const std::string& material, const std::vector<std::int32_t>& ids,
    const std::string& prefix, bool shell) {
    std::map<std::int32_t, std::array<double, 6>> result;
    const auto recorded = sectionOrientations_.find(property);
    if (recorded == sectionOrientations_.end()) return result;
    const auto m = model_.materials.find(material);
    // Axes mean something only for a material FinishMaterials has marked orthotropic; for others
    // the orientation is not even looked up, so an undefined one gives no error.
    if (m == model_.materials.end() || !m->second.orthotropic) return result;
    const std::string& name = recorded->second;
    const auto o = orientations_.find(name);
    if (o == orientations_.end()) {
        Error(prefix + ": its orientation " + name + " is not defined");
        return result;
    }
    // A shell keeps one direction, the axis that follows the rotation axis in the cycle 1, 2, 3:
    // rotation axis 1 gives axis 2, and 3 gives axis 1. The three unused places are zero so that
    // grouping compares only the direction. A solid keeps axes 1 and 2, from which the third
    // follows.
    auto six = [&](const Vec3 axes[3], int rotationAxis) {
        std::array<double, 6> out{};
        if (shell) {
            const Vec3& d = axes[rotationAxis % 3];
            out = {d[0], d[1], d[2], 0.0, 0.0, 0.0};
        } else {
            out = {axes[0][0], axes[0][1], axes[0][2], axes[1][0], axes[1][1], axes[1][2]};
        }
        return out;
    };
    const Orientation& orientation = o->second;
    std::string reason;
    // Where the first coordinate should stand, a text that is no number is the name of a
    // distribution, and the axes then vary by element.
    if (orientation.definition == "COORDINATES" && !orientation.lines.empty() && !orientation.lines[0].empty() &&
        !orientation.lines[0][0].empty() && !IsNumber(orientation.lines[0][0])) {
        const std::string d = NameOf(orientation.lines[0][0]);
        const auto dist = distributions_.find(d);
        if (dist == distributions_.end()) {
            reason = "its distribution " + d + " is not defined";
        } else if (dist->second.location != "ELEMENT") {
            reason = "its distribution " + d + " has LOCATION=" + dist->second.location + " (only ELEMENT is read)";
        } else if (!dist->second.label.empty()) {
            reason = "its distribution " + d + " names " + dist->second.label + " (only element numbers are read)";
        } else {
            // Each element takes its own values, else the default of the distribution. The first
            // element with neither, or with points that give no axes, ends the loop, and the
            // entries made so far are thrown away below, so a section is never partly oriented.
            for (const std::int32_t id : ids) {
                const auto values = dist->second.values.find(id);
                const std::array<double, 6>* coordinates = nullptr;
                if (values != dist->second.values.end())
                    coordinates = &values->second;
                else if (dist->second.hasDefault)
                    coordinates = &dist->second.defaults;
                if (!coordinates) {
                    reason = "its distribution " + d + " has no values for element " + Str(id) + " and no default";
                    break;
                }
                Vec3 axes[3];
                int rotationAxis = 1;
                std::string failure;
                if (!AxesOf(orientation, coordinates->data(), axes, rotationAxis, failure)) {
                    reason = "element " + Str(id) + ": " + failure;
                    break;
                }
                result[id] = six(axes, rotationAxis);
            }
        }
        if (!reason.empty()) {
            Error(prefix + ": its orientation " + name + " cannot be read: " + reason);
            return {};
        }
        return result;
    }
    Vec3 axes[3];
    int rotationAxis = 1;
    if (!AxesOf(orientation, nullptr, axes, rotationAxis, reason)) {
        Error(prefix + ": its orientation " + name + " cannot be read: " + reason);
        return {};
    }
    // Key 0 stands for all elements of the section and is not an element ID. It is harmless
    // because a single group is stored on the whole set and its ids are not read.
    result[0] = six(axes, rotationAxis);
    return result;
}

// One distinct set of material axes and the elements sharing it. The axes have the layout
// ResolveSectionOrientations produces: a direction and three zeros for a shell, axes 1 and 2 for a
// solid.
struct AxisGroup {
    std::array<double, 6> axes;
    std::vector<std::int32_t> ids;
};

// Gathers elements whose axes agree to about four decimals. The groups come out in the order of
// their rounded axes, and the IDs in a group ascend because the input map is sorted, so the same
// input always gives the same numbering of the parts. A group carries the unrounded axes of its
// first element.
std::vector<AxisGroup> GroupElementsByMaterialAxes(const std::map<std::int32_t, std::array<double, 6>>& byElement,
                                                   bool shell) {
    std::map<std::array<long long, 6>, AxisGroup> groups;
    for (auto [id, axes] : byElement) {
        if (shell) {
            // Opposite directions count as the same for a shell, so the sign is fixed by making
            // the first component that is not nearly zero positive: (0,-1,0) becomes (0,1,0).
            // Components below 1e-6 are passed over, as rounding noise would otherwise choose the
            // sign. The loop variable is a copy, so the input map stays as it is.
            for (int i = 0; i < 3; ++i)
                if (std::fabs(axes[static_cast<std::size_t>(i)]) >= 1e-6) {
                    if (axes[static_cast<std::size_t>(i)] < 0.0)
                        for (int j = 0; j < 3; ++j) axes[static_cast<std::size_t>(j)] = -axes[static_cast<std::size_t>(j)];
                    break;
                }
        }
        std::array<long long, 6> key{};
        // Whole numbers make the key comparable despite rounding noise: 0.70711 and 0.70708 both
        // become 7071. Two close values on either side of a half step still land in different
        // groups.
        for (std::size_t i = 0; i < 6; ++i) key[i] = std::llround(axes[i] * 10000.0);
        auto [it, inserted] = groups.try_emplace(key, AxisGroup{axes, {}});
        it->second.ids.push_back(id);
    }
    std::vector<AxisGroup> out;
    for (auto& [key, group] : groups) out.push_back(std::move(group));
    return out;
}

void Reader::FinishSectionStructures() {
    // Shells and solids go through the same steps. Their properties are first copied into one list
    // of name and material, so the code below differs only where a structure is filled and where
    // its set is looked up.
    for (const bool shell : {true, false}) {
        std::vector<std::pair<std::string, std::string>> properties;  // (property, material)
        if (shell)
            for (const auto& [name, p] : model_.shellProperties) properties.emplace_back(name, p.material);
        else
            for (const auto& [name, material] : model_.solidProperties) properties.emplace_back(name, material);
        for (const auto& entry : properties) {
            // Named copies: the lambda below captures them.
            const std::string& property = entry.first;
            const std::string& material = entry.second;
            // Both prefixes are 13 characters long, so "SHELLSECTION_PLATE" gives "PLATE". A
            // property under any other naming scheme would be cut in the wrong place, and a name
            // shorter than 13 characters makes substr throw.
            const std::string set = property.substr(13);  // after "SHELLSECTION_" or "SOLIDSECTION_"
            std::map<std::string, FemIdSet>& sets = shell ? model_.surfaceSets : model_.volumeSets;
            const auto members = sets.find(set);
            const std::vector<std::int32_t> ids = members == sets.end() ? std::vector<std::int32_t>() : members->second;
            const std::string prefix = (shell ? "*SHELL SECTION of ELSET " : "*SOLID SECTION of ELSET ") + set;
            const std::vector<AxisGroup> groups =
                GroupElementsByMaterialAxes(ResolveSectionOrientations(property, material, ids, prefix, shell), shell);
            // Appends one structure of the current kind. A null group leaves the direction fields
            // at their initial values, which is the case without an orientation.
            auto store = [&](const std::string& name, const std::string& setName, const AxisGroup* group) {
                if (shell) {
                    FemShellStructure s;
                    s.name = name;
                    s.property = property;
                    s.surfaceSet = setName;
                    if (group)
                        for (int i = 0; i < 3; ++i) s.referenceDirection[i] = group->axes[static_cast<std::size_t>(i)];
                    model_.shellStructures.push_back(std::move(s));
                } else {
                    FemSolidStructure s;
                    s.name = name;
                    s.property = property;
                    s.volumeSet = setName;
                    if (group)
                        for (int i = 0; i < 3; ++i) {
                            s.axis1[i] = group->axes[static_cast<std::size_t>(i)];
                            s.inPlane12[i] = group->axes[static_cast<std::size_t>(i) + 3];
                        }
                    model_.solidStructures.push_back(std::move(s));
                }
            };
            // With no axes, or the same axes everywhere, the original set is used as it is and no
            // new set is made.
            if (groups.size() <= 1) {
                store("STRUCT_" + set, set, groups.empty() ? nullptr : &groups[0]);
                continue;
            }
            // Each group becomes a set and a structure of its own: PLATE with two groups gives the
            // sets PLATE_ORIENT1 and PLATE_ORIENT2 and the structures STRUCT_PLATE_ORIENT1 and
            // STRUCT_PLATE_ORIENT2, all sharing one property. The original set stays in the model.
            for (std::size_t i = 0; i < groups.size(); ++i) {
                const std::string part = set + "_ORIENT" + Str(static_cast<long long>(i + 1));
                store("STRUCT_" + part, part, &groups[i]);
                sets[part] = groups[i].ids;
            }
            Warning(prefix + ": its elements have " + Str(static_cast<long long>(groups.size())) +
                    " different material axes (a distribution): split into as many " +
                    (shell ? "shell" : "solid") + " structures, each on a set of its own");
        }
    }
}

// ---- Finishing: beam sections ----------------------------------------------------------

void Reader::FinishBeamSections() {
    // Builds an outline, a material and an up vector for each beam section and lets
    // GroupBeamOffsetsAndOrientations sort them into properties and structures, which are
    // converted to model types at the end. It needs the line sets of FinishElementSets and the
    // materials of FinishMaterials. lineById points into model_.lineElements, so that vector must
    // not change while the map is in use.
    std::unordered_map<std::int32_t, Vec3> positions;
    for (const FemNode& n : model_.nodes) positions.emplace(n.id, Vec3{n.x, n.y, n.z});
    std::unordered_map<std::int32_t, const FemLineElement*> lineById;
    for (const FemLineElement& e : model_.lineElements) lineById.emplace(e.id, &e);

    std::map<std::string, NamedSectionOutline> properties;
    std::vector<ImportedBeamStructure> structures;
    // Holds the two local containers and the model's own line sets together for the grouping, so
    // these locals have to stay alive until the loop is done.
    BeamGroupingTarget target{properties, model_.lineSets, structures};
    std::size_t placed = 0;
    for (const BeamSectionEntry& s : beamSections_) {
        // Value c of data line r, or 0 when the line or the value is missing. Short data therefore
        // needs no checks of its own: it reaches the shape builders as zero dimensions.
        auto d = [&](std::size_t r, std::size_t c) {
            return r < s.lines.size() && c < s.lines[r].size() ? s.lines[r][c] : 0.0;
        };
        const std::string p = std::string("*BEAM ") + (s.general ? "GENERAL " : "") + "SECTION of ELSET " + s.set;
        const auto members = model_.lineSets.find(s.set);
        if (members == model_.lineSets.end() || members->second.empty()) {
            Warning(p + " has no beam elements " + kDash + " skipped");
            continue;
        }
        std::string material = s.material;
        std::array<double, 2> offset{0.0, 0.0};
        std::vector<double> outline;
        // A general section given by its constants, or (any other SECTION=)
        // by the dimensions of a standard shape; both carry E and G.
        const bool byConstants = s.general && s.section == "GENERAL";
        // The constants are area, I11, I12 and I22; the outline is an equivalent one made from the
        // first, second and fourth. Only this form takes its offset from a stated centroid.
        if (byConstants) {
            outline = EquivalentSectionFromProperties(d(0, 0), d(0, 1), d(0, 3), p, messages_.warnings);
            if (d(0, 2) != 0.0) Warning(p + ": its product of inertia (I12) is not kept");
            if (s.centroidGiven) offset = s.centroid;
        } else if (s.section == "RECT") {
            outline = BuildStandardSectionOutline(SectionShape::Rectangle, d(0, 0), d(0, 1), 0.0, 0.0);
        } else if (s.section == "CIRC") {
            // The data gives a radius while the shape takes a diameter, so a radius of 5 is passed
            // as 10. The same holds for the outer radius of PIPE.
            outline = BuildStandardSectionOutline(SectionShape::Circle, 2.0 * d(0, 0), 0.0, 0.0, 0.0);
        } else if (s.section == "PIPE") {
            outline = BuildStandardSectionOutline(SectionShape::Tube, 2.0 * d(0, 0), 0.0, d(0, 1), 0.0);
        } else if (s.section == "BOX") {
            // The shape has one thickness per pair of opposite walls, so each pair is averaged:
            // thicknesses of 4, 6, 8 and 10 become (4 + 8) / 2 = 6 and (6 + 10) / 2 = 8.
            outline = BuildStandardSectionOutline(SectionShape::Box, d(0, 0), d(0, 1), (d(0, 2) + d(0, 4)) / 2.0,
                                                  (d(0, 3) + d(0, 5)) / 2.0);
        } else if (s.section == "I") {
            const double l = d(0, 0), h = d(0, 1), b1 = d(0, 2), b2 = d(0, 3), t1 = d(0, 4), t2 = d(0, 5),
                         t3 = d(0, 6);
            // Both flanges must be wider than the web and the height must exceed both flange
            // thicknesses, or the outline below would cross itself. Otherwise the outline stays
            // empty and the section is skipped further down.
            if (h > 0 && b1 > t3 && b2 > t3 && t1 > 0 && t2 > 0 && t3 > 0 && h > t1 + t2) {
                const double pts[13][2] = {{-b1 / 2, 0},      {b1 / 2, 0},      {b1 / 2, t1},      {t3 / 2, t1},
                                           {t3 / 2, h - t2},  {b2 / 2, h - t2}, {b2 / 2, h},       {-b2 / 2, h},
                                           {-b2 / 2, h - t2}, {-t3 / 2, h - t2}, {-t3 / 2, t1},    {-b1 / 2, t1},
                                           {-b1 / 2, 0}};
                // The points run counter-clockwise from the lower left corner and repeat it at the
                // end. Subtracting l moves the origin from the bottom edge to the height at which
                // the beam's nodes lie.
                for (const auto& pt : pts) {
                    outline.push_back(pt[0]);
                    outline.push_back(pt[1] - l);
                }
                BeamSectionProperties props{};
                if (ComputeSectionProperties(outline, props)) {
                    // The centroid must be read before the outline is moved onto it, as it is the
                    // distance from the node line to the section. A symmetric section of height
                    // 100 with l = 0 gives the offset (0, 50); with l = 50 the offset is zero.
                    offset = {props.centroid[0], props.centroid[1]};
                    MoveSectionToCentroid(outline);
                } else {
                    outline.clear();
                }
            }
        } else if (s.section == "L") {
            outline = BuildStandardSectionOutline(SectionShape::Angle, d(0, 0), d(0, 1), d(0, 3), d(0, 2));
            Warning(p + " (L): the section is placed around its centroid, please check its position and which way it "
                        "opens");
        } else {
            Warning(p + " has unsupported SECTION=" + s.section +
                    " (supported: RECT, CIRC, PIPE, BOX, I, L and *BEAM GENERAL SECTION) " + kDash + " skipped");
            continue;
        }
        // The common exit for each shape whose builder gave nothing, so the branches above need no
        // messages of their own.
        if (outline.empty()) {
            Warning(p + " has dimensions that give no valid section " + kDash + " skipped");
            continue;
        }
        if (s.general) {
            // The material line: line 2, or line 1 of a constants section
            // written without its direction line.
            const std::size_t line = (byConstants && s.lines.size() == 2 && s.lines[1].size() < 3) ? 1 : 2;
            const double e = d(line, 0), g = d(line, 1);
            if (e > 0.0) {
                material = "BEAMSECTION_" + s.set;
                // When materials are not read, the section still refers to the name but no
                // material is made, and the check below is skipped for the same reason.
                if (switches_.readMaterials) {
                    MaterialDef m;
                    m.name = material;
                    m.youngsModulus = e;
                    // From G = E / (2 (1 + nu)): E = 210000 and G = 80769 give 0.3. The clamp
                    // keeps the ratio below 0.5, and without a positive G the value 0.3 is
                    // assumed.
                    m.poissonsRatio = g > 0.0 ? std::clamp(e / (2.0 * g) - 1.0, 0.0, 0.499) : 0.3;
                    m.density = s.density;
                    model_.materials[material] = m;
                }
            }
        }
        // Has to come after the block above, which may just have added the material it looks for.
        if (switches_.readMaterials && (material.empty() || !model_.materials.count(material))) {
            Warning(p + " has no known material " + kDash + " skipped");
            continue;
        }
        // The direction of the section's first axis when the data gives none. A second line with
        // fewer than three values, or with three zeros, is not a direction and leaves this default
        // in force.
        Vec3 n1{0.0, 0.0, -1.0};
        if (s.lines.size() >= 2 && s.lines[1].size() >= 3 && (d(1, 0) != 0.0 || d(1, 1) != 0.0 || d(1, 2) != 0.0))
            n1 = {d(1, 0), d(1, 1), d(1, 2)};
        std::vector<ImportedBeamElement> placements;
        for (const std::int32_t id : members->second) {
            const auto e = lineById.find(id);
            if (e == lineById.end()) continue;
            const auto a = positions.find(e->second->node1), b = positions.find(e->second->node2);
            if (a == positions.end() || b == positions.end()) continue;
            const Vec3 t = Sub(b->second, a->second);
            ImportedBeamElement placement;
            placement.id = id;
            // The cross product of the beam axis and n1 gives the second section axis as up
            // vector: a beam along (1,0,0) with n1 = (0,0,-1) gives (0,1,0). It is zero for a beam
            // parallel to n1.
            placement.direction = ChooseBeamOrientationVector(t, Cross(t, n1));
            placement.offset = offset;
            placements.push_back(placement);
        }
        // Leaves before placed is counted, so that the comparison with the number of structures at
        // the end covers only sections that were handed on.
        if (placements.empty()) continue;
        GroupBeamOffsetsAndOrientations(target, "BEAMSECTION_" + s.set, NamedSectionOutline{material, outline}, s.set,
                                        placements, messages_.warnings);
        ++placed;
    }
    for (auto& [name, section] : properties)
        model_.beamProperties[name] = FemBeamProperty{section.materialName, std::move(section.outline)};
    for (const ImportedBeamStructure& s : structures) {
        FemBeamStructure b;
        b.property = s.propertyName;
        b.lineSet = s.elementSetName;
        // Scales the up vector to length 1, so (0,3,4) becomes (0,0.6,0.8). A zero vector stays
        // zero instead of being divided by its length.
        const double l = Norm(s.yDirection);
        for (int k = 0; k < 3; ++k) b.yDirection[k] = l > 0.0 ? s.yDirection[static_cast<std::size_t>(k)] / l : 0.0;
        model_.beamStructures.push_back(std::move(b));
    }
    // More structures than placed sections means that at least one section was split, so a single
    // message covers them all.
    if (structures.size() > placed)
        Warning("Beam elements of one section have different orientations: " + Str(static_cast<long long>(placed)) +
                " beam sections were split into " + Str(static_cast<long long>(structures.size())) +
                " beam structures, each with one up vector");
}

// ---- Finishing: surfaces, couplings, gravity -------------------------------------------

void Reader::FinishSurfaces() {
    // Resolves element surfaces into face sets and node surfaces into vertex sets.
    // FinishElementSets must have run, because labels are looked up in its sets, and
    // FinishCouplings has to follow, because it reads both results. The mapped value is the
    // element type, which for volumes is used as a corner count.
    std::unordered_map<std::int32_t, int> volumeCorners;
    for (const FemVolumeElement& e : model_.volumeElements) volumeCorners.emplace(e.id, e.type);
    std::unordered_set<std::int32_t> surfaceIds;
    for (const FemSurfaceElement& e : model_.surfaceElements) surfaceIds.insert(e.id);

    for (const auto& [surface, pairs] : elementSurfaces_) {
        FemFaceSet faces;
        long long skipped = 0;
        for (const auto& [label, face] : pairs) {
            std::vector<std::int32_t> elements;
            if (IsInteger(label)) {
                elements.push_back(IdOf(label));
            } else {
                // One set of the input file may have been split over the three maps, so the
                // members from all of them are joined.
                for (const auto* sets : {&model_.lineSets, &model_.surfaceSets, &model_.volumeSets}) {
                    const auto it = sets->find(label);
                    if (it != sets->end()) elements.insert(elements.end(), it->second.begin(), it->second.end());
                }
            }
            if (elements.empty()) {
                Warning("*SURFACE " + surface + " references unknown or empty element set '" + label + "' " + kDash +
                        " skipped");
                continue;
            }
            for (const std::int32_t id : elements) {
                const auto volume = volumeCorners.find(id);
                if (volume != volumeCorners.end()) {
                    // Eight corners have 6 faces, six have 5 and the remaining type has 4. A label
                    // must be 'S' and one digit within that number: on a six-corner element S5 is
                    // kept and S6 is counted as skipped.
                    const int faceCount = volume->second == 8 ? 6 : volume->second == 6 ? 5 : 4;
                    if (face.size() == 2 && face[0] == 'S' && face[1] >= '1' && face[1] <= '0' + faceCount) {
                        faces.emplace_back(id, face[1] - '0');
                        continue;
                    }
                } else if (surfaceIds.count(id)) {
                    // On a surface element the face number tells the side: 1 for the positive and
                    // 2 for the negative one. The same numbers on a volume element mean its faces,
                    // so a face entry can only be read together with the kind of its element.
                    if (face == "SPOS") {
                        faces.emplace_back(id, 1);
                        continue;
                    }
                    if (face == "SNEG") {
                        faces.emplace_back(id, 2);
                        continue;
                    }
                }
                // Reached by line elements, unread elements and labels that do not fit the
                // element; they are counted here and reported once per surface.
                ++skipped;
            }
        }
        if (skipped > 0)
            Warning("*SURFACE " + surface + ": " + Str(skipped) +
                    " element faces skipped (unsupported or missing face label, or element not read)");
        if (!faces.empty()) model_.faceSets[surface] = std::move(faces);
    }

    for (const auto& [surface, labels] : nodeSurfaces_) {
        std::vector<std::int32_t> ids;
        for (const std::string& label : labels) {
            bool resolved = false;
            const std::vector<std::int32_t> nodes = ResolveNodeLabel(label, resolved);
            if (!resolved) {
                Warning("*SURFACE " + surface + " references unknown node set '" + label + "' " + kDash + " skipped");
                continue;
            }
            ids.insert(ids.end(), nodes.begin(), nodes.end());
        }
        if (ids.empty()) continue;
        // A node set may already carry the surface's name and must not be overwritten: surface TOP
        // beside a node set TOP is stored as TOP.SURFACE. FinishCouplings relies on this suffix.
        const std::string name = model_.vertexSets.count(surface) ? surface + ".SURFACE" : surface;
        model_.vertexSets[name] = std::move(ids);
    }
}

std::vector<std::int32_t> Reader::ResolveNodeLabel(const std::string& label, bool& resolved) const {
    resolved = true;
    // A number resolves even when the model has no such node; it is only clamped to the range 0 to
    // 2147483647. A known set may also be empty, so resolved does not promise that nodes are
    // returned.
    if (IsInteger(label)) return {static_cast<std::int32_t>(std::clamp<long long>(IntOf(label), 0, std::numeric_limits<std::int32_t>::max()))};
    const auto it = model_.vertexSets.find(label);
    if (it != model_.vertexSets.end()) return it->second;
    resolved = false;
    return {};
}

void Reader::FinishCouplings() {
    // Builds one MPC per coupling from its reference node and the nodes of its surface and node
    // sets. Both maps point into the model's element vectors, which must not change meanwhile.
    std::unordered_map<std::int32_t, const FemVolumeElement*> volumes;
    for (const FemVolumeElement& e : model_.volumeElements) volumes.emplace(e.id, &e);
    std::unordered_map<std::int32_t, const FemSurfaceElement*> surfaces;
    for (const FemSurfaceElement& e : model_.surfaceElements) surfaces.emplace(e.id, &e);

    long long unnamed = 0;
    for (const Coupling& c : couplings_) {
        // Only couplings without a name advance the counter, and they do so even when skipped
        // below, so the numbers follow the order in the file.
        const std::string name = c.name.empty() ? "COUPLING_" + Str(++unnamed) : c.name;
        if (c.type == CouplingType::None) {
            Warning("*COUPLING " + name + " has neither *KINEMATIC nor *DISTRIBUTING " + kDash + " skipped");
            continue;
        }
        FemMpc mpc;
        mpc.name = name;
        mpc.average = c.type == CouplingType::Distributing;
        // Degrees of freedom 1 to 3 are translations and 4 to 6 rotations. Rotations stay free
        // only when degrees were given and none exceeds 3; a coupling without any given ties them.
        mpc.tieRotations = !(c.dofsGiven && c.largestDof <= 3);
        bool resolved = false;
        const std::vector<std::int32_t> reference = ResolveNodeLabel(c.reference, resolved);
        if (!resolved || reference.empty() || c.reference.empty()) {
            Warning("Coupling " + name + " has no usable reference node '" + c.reference + "' " + kDash + " skipped");
            continue;
        }
        if (reference.size() > 1)
            Warning("Coupling " + name + ": reference node set '" + c.reference +
                    "' holds several nodes, the first one is used");
        mpc.masterNode = reference.front();
        if (!c.surface.empty()) {
            const auto nodeSurface = nodeSurfaces_.find(c.surface);
            if (nodeSurface != nodeSurfaces_.end()) {
                // A label that does not resolve adds nothing here; FinishSurfaces has already
                // warned about it.
                for (const std::string& label : nodeSurface->second) {
                    const std::vector<std::int32_t> nodes = ResolveNodeLabel(label, resolved);
                    mpc.slaveNodes.insert(mpc.slaveNodes.end(), nodes.begin(), nodes.end());
                }
                // The suffixed name is tried first: where it exists, the plain name belongs to a
                // different node set.
                if (model_.vertexSets.count(c.surface + ".SURFACE"))
                    mpc.slaveSet = c.surface + ".SURFACE";
                else if (model_.vertexSets.count(c.surface))
                    mpc.slaveSet = c.surface;
            } else if (const auto faces = model_.faceSets.find(c.surface); faces != model_.faceSets.end()) {
                // Faces and table positions count from 1, hence the two subtractions. A surface
                // element gives all its nodes whichever side the entry names, since both sides
                // share them.
                for (const auto& [id, face] : faces->second) {
                    if (const auto v = volumes.find(id); v != volumes.end()) {
                        const auto& table = VolumeFaces(v->second->type);
                        if (face >= 1 && face <= static_cast<int>(table.size()))
                            for (const int position : table[static_cast<std::size_t>(face - 1)])
                                mpc.slaveNodes.push_back(v->second->nodes[position - 1]);
                    } else if (const auto s = surfaces.find(id); s != surfaces.end()) {
                        for (int i = 0; i < s->second->type; ++i) mpc.slaveNodes.push_back(s->second->nodes[i]);
                    }
                }
            }
        }
        for (const std::string& label : c.nodeLabels) {
            const std::vector<std::int32_t> nodes = ResolveNodeLabel(label, resolved);
            if (!resolved) {
                Warning("Coupling " + name + " references unknown node set '" + label + "'");
                continue;
            }
            mpc.slaveNodes.insert(mpc.slaveNodes.end(), nodes.begin(), nodes.end());
        }
        // Neighbouring faces share nodes, and unique drops only equal neighbours, so the list is
        // sorted first: 5, 3, 5, 8 becomes 3, 5, 8.
        std::sort(mpc.slaveNodes.begin(), mpc.slaveNodes.end());
        mpc.slaveNodes.erase(std::unique(mpc.slaveNodes.begin(), mpc.slaveNodes.end()), mpc.slaveNodes.end());
        // A surface that was found nowhere gives no message of its own above; it shows up here
        // when no node set supplied nodes either.
        if (mpc.slaveNodes.empty()) {
            Warning("Coupling " + name + " has no slave nodes (its surface or node sets were not found) " + kDash +
                    " skipped");
            continue;
        }
        model_.mpcs.push_back(std::move(mpc));
    }
}

void Reader::FinishGravity() {
    // Makes one gravity load per distinct vector, named after the first entry that has it. Two
    // entries with (0, 0, -9.81) for the sets WEB and FLANGE become one load, and the warning
    // lists both sets.
    for (std::size_t i = 0; i < gravity_.size(); ++i) {
        const GravityEntry& entry = gravity_[i];
        bool earlier = false;
        // The vectors are compared exactly, so entries that differ only in the last digit stay
        // separate loads.
        for (std::size_t j = 0; j < i && !earlier; ++j) earlier = gravity_[j].vector == entry.vector;
        if (earlier) continue;
        const std::string base = entry.caseName.empty() ? "GRAV" : entry.caseName + "_GRAV";
        auto taken = [&](const std::string& name) {
            return std::any_of(model_.gravityLoads.begin(), model_.gravityLoads.end(),
                               [&](const FemGravity& g) { return g.name == name; });
        };
        std::string name = base;
        // Different vectors of one case need different names: STEP1_GRAV is followed by
        // STEP1_GRAV_2 and STEP1_GRAV_3.
        for (long long k = 2; taken(name); ++k) name = base + "_" + Str(k);
        std::vector<std::string> labels;
        // Starting at i is enough, because an earlier entry with this vector would have ended the
        // round above. Repeated and empty labels are left out of the list.
        for (std::size_t j = i; j < gravity_.size(); ++j)
            if (gravity_[j].vector == entry.vector && !gravity_[j].setLabel.empty() &&
                std::find(labels.begin(), labels.end(), gravity_[j].setLabel) == labels.end())
                labels.push_back(gravity_[j].setLabel);
        if (!labels.empty()) {
            std::string list;
            for (const std::string& label : labels) list += (list.empty() ? "'" : ", '") + label + "'";
            Warning("*DLOAD GRAV " + name + " is given for element set(s) " + list +
                    ": the gravity load is imported for the whole model");
        }
        model_.gravityLoads.push_back({name, entry.vector[0], entry.vector[1], entry.vector[2]});
    }
}

}  // namespace abaqus_reader
