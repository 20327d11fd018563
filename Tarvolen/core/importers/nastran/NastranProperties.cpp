// The material, property, structure and beam stages of the Nastran bulk
// data reader: MAT1, MAT8, MAT9 and MAT11; PSHELL and PSOLID; the shell and
// solid structures of the property sets with their material axes; PBAR,
// PBARL, PBEAM, PBEAML and PROD with the beam structures of the bars.
#include "importers/nastran/NastranReaderParts.h"

namespace nastran_reader {

// Takes isotropic materials in the field order MID, E, G, nu, density. Odd values only warn and
// the material is stored as given; a non-positive or repeated MID drops the card. ReadPshell,
// ReadPsolid and ReadBeams look their MID up in materialNames, so this stage has to run before
// them.
void Reader::ReadMat1() {
    for (std::size_t i = 0; i < mat1s.size(); ++i) {
        progress.Step(i, mat1s.size(), 85, 86, "Parsing materials...");
        const NastranCard& card = *mat1s[i];
        const std::string ctx = "MAT1 card on line " + Str(card.line);
        if (card.fields.empty()) {
            Error(ctx + " has insufficient fields (requires at least MID)");
            continue;
        }
        const std::int32_t mid = ParseNastranInt(card.fields[0]);
        if (mid <= 0) {
            Error(ctx + " has invalid MID: " + card.fields[0]);
            continue;
        }
        MaterialDef m;
        m.name = "MAT1_" + Str(mid);
        m.youngsModulus = NastranFieldReal(card, 1);
        m.poissonsRatio = NastranFieldReal(card, 3);
        // E and G given, nu blank: nu follows from them, as Nastran takes it.
        const double shear = NastranFieldReal(card, 2);
        // E = 210000 with G = 80769 gives 210000 / 161538 - 1, about 0.3. The test on both moduli
        // also keeps the division away from a zero G.
        if (IsBlankField(card, 3) && m.youngsModulus > 0.0 && shear > 0.0)
            m.poissonsRatio = m.youngsModulus / (2.0 * shear) - 1.0;
        m.density = NastranFieldReal(card, 4);
        m.orthotropic = false;
        // The negated comparison also catches a NaN, which a plain <= 0 would let pass.
        if (!(m.youngsModulus > 0.0)) Warning(ctx + " has non-positive Young's modulus: " + NastranField(card, 1));
        if (m.poissonsRatio < 0.0 || m.poissonsRatio >= 0.5)
            Warning(ctx + " has invalid Poisson's ratio: " + NastranField(card, 3));
        if (m.density < 0.0) Warning(ctx + " has negative density: " + NastranField(card, 4));
        // MAT1 and the orthotropic cards share one ID space in materialNames; the first card
        // stored keeps the MID.
        if (materialNames.count(mid) != 0 || model.materials.count(m.name) != 0) {
            Error("Skipping duplicate material MID: " + Str(mid) + " on line " + Str(card.line));
            continue;
        }
        materialNames[mid] = m.name;
        model.materials[m.name] = m;
    }
}

// Brings MAT8, MAT9 and MAT11 to the same nine constants in c, ordered E1, E2, E3, nu12, nu13,
// nu23, G12, G13, G23, so that one stability test and one way of storing serve them all. ReadMat1
// has run by then, so a MID used by a MAT1 is already taken. Unlike there, unusable constants drop
// the card instead of only warning.
void Reader::ReadOrthotropic() {
    for (const NastranCard* cardPtr : orthos) {
        const NastranCard& card = *cardPtr;
        const std::string ctx = Context(card);
        const std::int32_t mid = NastranFieldInt(card, 0);
        if (mid <= 0) {
            Error(ctx + " has no valid MID");
            continue;
        }
        const std::string mids = " (MID " + Str(mid) + ")";
        double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        double rho = 0.0;
        auto f = [&](std::size_t i) { return NastranFieldReal(card, i); };
        if (card.name == "MAT8") {
            const double e1 = f(1), e2 = f(2), nu12 = f(3), g12 = f(4);
            double g1z = f(5), g2z = f(6);
            rho = f(7);
            // The two moduli are replaced separately: G1Z = 4000 with G2Z = 0 keeps 4000 and takes
            // G12 for G2Z only.
            if (!(g1z > 0.0 && g2z > 0.0)) {
                Warning(ctx + " gives no transverse shear moduli G1Z, G2Z: G12 is used for them");
                if (!(g1z > 0.0)) g1z = g12;
                if (!(g2z > 0.0)) g2z = g12;
            }
            // MAT8 describes a ply in its plane, so direction 3 is taken to behave like direction
            // 2 and nu23 follows from G23 = E2 / (2 (1 + nu23)). E2 = 9000 with G2Z = 3500 gives
            // about 0.286; with G2Z = 3000 it would be 0.5 and is held at 0.49. Without a positive
            // modulus to divide by, nu12 stands in.
            const double nu23 = g2z > 0.0 ? std::clamp(e2 / (2.0 * g2z) - 1.0, 0.0, 0.49) : nu12;
            const double values[9] = {e1, e2, e2, nu12, nu12, nu23, g12, g1z, g2z};
            std::copy(values, values + 9, c);
        } else if (card.name == "MAT11") {
            // MAT11 lists its constants in the order of c already, so fields 1 to 9 go over
            // unchanged and the density follows in field 10.
            for (int k = 0; k < 9; ++k) c[k] = f(1 + k);
            rho = f(10);
        } else {  // MAT9
            // MAT9 writes the upper triangle of the symmetric 6 by 6 stiffness row by row in
            // fields 1 to 21; row k takes 7 - k fields. The diagonal therefore sits at 1, 7, 12,
            // 16, 19 and 21, and g(2, 3) is field 7 + 1 = 8. With i > j the index would point at a
            // wrong term.
            auto g = [&](int i, int j) {  // row i, column j from 1, i <= j
                int index = 1;
                for (int k = 1; k < i; ++k) index += 7 - k;
                return f(static_cast<std::size_t>(index + (j - i)));
            };
            rho = f(22);
            double largest = 0.0;
            for (int i = 1; i <= 6; ++i) largest = std::max(largest, std::fabs(g(i, i)));
            // An orthotropic stiffness has off-diagonal terms only among the three normal
            // directions, so a term in row or column 4 to 6 off the diagonal rules the card out.
            // The limit scales with the largest diagonal term: at 2e5, anything up to 2e-4 counts
            // as rounding.
            bool couples = false;
            for (int i = 1; i <= 6; ++i)
                for (int j = i + 1; j <= 6; ++j)
                    if ((i > 3 || j > 3) && std::fabs(g(i, j)) > 1e-9 * largest) couples = true;
            if (couples) {
                Error(ctx + mids +
                      " couples normal and shear terms or shear terms with each other: an anisotropic material is not "
                      "read, only an orthotropic one");
                continue;
            }
            // The normal 3 by 3 block goes over column by column: 11, 12, 22, 13, 23, 33.
            const double d[6] = {g(1, 1), g(1, 2), g(2, 2), g(1, 3), g(2, 3), g(3, 3)};
            // MAT9 orders its shear terms 12, 23, 31, while c wants 12, 13, 23; that is why g(6,
            // 6) is passed before g(5, 5).
            if (!EngineeringConstantsFromStiffness(d, g(4, 4), g(6, 6), g(5, 5), c)) {
                Error(ctx + mids + " has a singular stiffness");
                continue;
            }
        }
        if (!IsOrthotropicMaterialStable(c)) {
            Error(ctx + mids + " gives no stable material (moduli must be positive, the stiffness positive definite)");
            continue;
        }
        MaterialDef m;
        m.name = card.name + "_" + Str(mid);
        // Code that looks only at the isotropic members gets E1 and nu12; the full set is in
        // orthotropicConstants.
        m.youngsModulus = c[0];
        m.poissonsRatio = c[3];
        m.density = rho;
        m.orthotropic = true;
        std::copy(c, c + 9, m.orthotropicConstants);
        if (materialNames.count(mid) != 0 || model.materials.count(m.name) != 0) {
            Error("Skipping duplicate material MID: " + Str(mid) + " on line " + Str(card.line));
            continue;
        }
        materialNames[mid] = m.name;
        // Remembers the card type, because ReadPshell refuses MAT9 and MAT11 and ReadPsolid
        // refuses MAT8. A MID absent from this map belongs to a MAT1.
        orthoCardNames[mid] = card.name;
        model.materials[m.name] = m;
    }
}

// The property and material IDs of a property card (fields 1 and 2), with at
// least the given number of fields; false, with the error, when either is
// missing or not positive.
bool Reader::PropertyIds(const NastranCard& card, const std::string& ctx, std::size_t fields, std::int32_t& pid,
                         std::int32_t& mid) {
    // The caller's minimum must be at least 2, as fields 0 and 1 are read without a further test.
    // ReadPshell asks for 3 because it goes on to read the thickness directly from field 2.
    if (card.fields.size() < fields) {
        Error(ctx + " has insufficient fields (requires PID and MID)");
        return false;
    }
    pid = ParseNastranInt(card.fields[0]);
    mid = ParseNastranInt(card.fields[1]);
    if (pid <= 0) {
        Error(ctx + " has invalid PID: " + card.fields[0]);
        return false;
    }
    if (mid <= 0) {
        Error(ctx + " has invalid MID: " + card.fields[1]);
        return false;
    }
    return true;
}

// Stores shell properties whose material is known and fits shells. A PID that passes ends up in
// shellProperties, from which the element sets, the structures and the check for undefined
// properties are made, so a refused card is missing from all of these.
void Reader::ReadPshell() {
    for (std::size_t i = 0; i < pshells.size(); ++i) {
        progress.Step(i, pshells.size(), 86, 87, "Parsing shell properties...");
        const NastranCard& card = *pshells[i];
        const std::string ctx = "PSHELL card on line " + Str(card.line);
        std::int32_t pid = 0, mid = 0;
        if (!PropertyIds(card, ctx, 3, pid, mid)) continue;
        const double t = ParseNastranReal(card.fields[2]);
        if (!(t > 0.0)) Warning(ctx + " has non-positive thickness: " + card.fields[2]);
        const std::string name = "PSHELL_" + Str(pid);
        // Tested against stored properties only: if the first card of a PID was refused for its
        // material, a later card with that PID is still taken.
        if (model.shellProperties.count(name) != 0) {
            Error("Skipping duplicate PSHELL PID: " + Str(pid) + " on line " + Str(card.line));
            continue;
        }
        auto material = materialNames.find(mid);
        if (material == materialNames.end()) {
            Error(ctx + " references unknown MID: " + Str(mid));
            continue;
        }
        auto ortho = orthoCardNames.find(mid);
        if (ortho != orthoCardNames.end() && ortho->second != "MAT8") {
            Error(ctx + " references " + ortho->second + " " + Str(mid) +
                  ", a material for solids (shells take MAT1 or MAT8)");
            continue;
        }
        model.shellProperties[name] = FemShellProperty{material->second, t};
        shellProperties[pid] = name;
    }
}

// Works like ReadPshell but has no thickness, and it excludes MAT8, which has no data through the
// thickness direction of a solid.
void Reader::ReadPsolid() {
    for (std::size_t i = 0; i < psolids.size(); ++i) {
        progress.Step(i, psolids.size(), 89, 91, "Parsing solid properties...");
        const NastranCard& card = *psolids[i];
        const std::string ctx = "PSOLID card on line " + Str(card.line);
        std::int32_t pid = 0, mid = 0;
        if (!PropertyIds(card, ctx, 2, pid, mid)) continue;
        const std::string name = "PSOLID_" + Str(pid);
        if (model.solidProperties.count(name) != 0) {
            Error("Skipping duplicate PSOLID PID: " + Str(pid) + " on line " + Str(card.line));
            continue;
        }
        auto material = materialNames.find(mid);
        if (material == materialNames.end()) {
            Error(ctx + " references unknown MID: " + Str(mid));
            continue;
        }
        auto ortho = orthoCardNames.find(mid);
        if (ortho != orthoCardNames.end() && ortho->second == "MAT8") {
            Error(ctx + " references MAT8 " + Str(mid) + ", a material for shells (solids take MAT1, MAT9 or MAT11)");
            continue;
        }
        // CORDM is kept as text and interpreted in ReadStructures, where it is known whether the
        // material has directions at all.
        solidCordm[pid] = TrimWhitespace(NastranField(card, 2));
        model.solidProperties[name] = material->second;
        solidProperties[pid] = name;
    }
}

// Gives each stored property its structures: an isotropic shell gets one on its whole set, an
// orthotropic shell one for each distinct material axis among its elements, a solid one with axes
// from CORDM. The structures name sets as PID_n, the names MakePropertySets uses, so the two must
// stay alike.
void Reader::ReadStructures() {
    // Shell structures.
    std::unordered_map<std::int32_t, CardList> shellCards;  // PID to CQUAD4 then CTRIA3 cards
    // Sorting the cards by PID once avoids walking all elements again for each orthotropic
    // property.
    for (const CardList* family : {&quads, &trias})
        for (const NastranCard* card : *family)
            if (card->fields.size() >= 2) shellCards[ParseNastranInt(card->fields[1])].push_back(card);
    for (const auto& [pid, name] : shellProperties) {
        FemShellStructure base;
        base.name = "STRUCT_" + name;
        base.property = name;
        base.surfaceSet = "PID_" + Str(pid);
        const std::string material = model.shellProperties[name].material;
        // Without material directions THETA and MCID make no difference, so the elements need not
        // be looked at.
        if (!IsMaterialOrthotropic(material)) {
            model.shellStructures.push_back(base);
            continue;
        }
        struct Group {
            Vec3 axis;
            double angle;
            std::vector<std::int32_t> ids;
        };
        // An ordered map makes the numbering of the groups depend on their axes and angles and not
        // on the order of the cards.
        std::map<std::array<long long, 4>, Group> groups;
        // A property without elements finds an empty list here and, being orthotropic, gets no
        // structure.
        for (const NastranCard* card : shellCards[pid]) {
            const bool quad = card->name == "CQUAD4";
            // THETA or MCID follows the last node: field 6 after the four nodes of a CQUAD4, field
            // 5 after the three of a CTRIA3. The length test below still accepts a card that ends
            // at its last node, as trailing blanks may be cut.
            const std::size_t fieldIndex = quad ? 6 : 5;
            if (card->fields.size() < fieldIndex) continue;
            const std::int32_t eid = ParseNastranInt(card->fields[0]);
            const std::string text = TrimWhitespace(NastranField(*card, fieldIndex));
            Vec3 axis{1, 0, 0};
            double angle = 0.0;
            // The way the number is written decides its meaning: 3 is the coordinate system 3,
            // while 3. is an angle of three degrees.
            if (IsIntegerText(text)) {
                Frame frame;
                std::string reason;
                if (!ResolveCoordinateSystem(ParseNastranInt(text), coordinates, nodeLookup, frame, reason, 0, true)) {
                    Error(card->name + " " + Str(eid) + ": its material axes (MCID) cannot be read: " + reason);
                    continue;
                }
                axis = frame.e1;
            } else {
                angle = ParseNastranReal(text);
                // THETA is measured from the side between the first two nodes, so that side
                // becomes the axis. Elements with an unknown node or with both nodes at one point
                // have no such side and are left out of the groups.
                Vec3 a, b;
                if (!nodeLookup.Get(NastranFieldInt(*card, 2), a) || !nodeLookup.Get(NastranFieldInt(*card, 3), b))
                    continue;
                const Vec3 d = Sub(b, a);
                const double l = Norm(d);
                if (!(l > 0.0)) continue;
                axis = Scale(d, 1.0 / l);
            }
            // An axis and its opposite describe the same material direction. Making the first
            // component that is not nearly zero positive turns (-1, 0, 0) into (1, 0, 0), so
            // neighbours numbered the other way round share a group.
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(axis[k]) >= 1e-6) {
                    if (axis[k] < 0) axis = Scale(axis, -1.0);
                    break;
                }
            }
            // Half a turn changes nothing either, so the angle is brought into the range above -90
            // up to 90: 135 becomes -45, and -90 becomes 90.
            angle = std::fmod(angle, 180.0);
            if (angle <= -90.0) angle += 180.0;
            if (angle > 90.0) angle -= 180.0;
            // Rounding to four decimals lets 30 and 30.00001 degrees meet in one group, which
            // keeps the axis and angle of the first element that opened it.
            const std::array<long long, 4> key = {std::llrint(axis[0] * 10000), std::llrint(axis[1] * 10000),
                                                  std::llrint(axis[2] * 10000), std::llrint(angle * 10000)};
            auto [it, added] = groups.try_emplace(key, Group{axis, angle, {}});
            it->second.ids.push_back(eid);
        }
        int k = 0;
        for (auto& [key, group] : groups) {
            FemShellStructure s = base;
            s.referenceDirection[0] = group.axis[0];
            s.referenceDirection[1] = group.axis[1];
            s.referenceDirection[2] = group.axis[2];
            s.angle = group.angle;
            // A single group keeps the plain names and the set of the whole property. With more,
            // PID_7 holding elements at 0 and 45 degrees about one axis yields PID_7_ORIENT1 for 0
            // and PID_7_ORIENT2 for 45, each set holding just its own elements.
            if (groups.size() > 1) {
                ++k;
                s.name += "_ORIENT" + Str(k);
                s.surfaceSet += "_ORIENT" + Str(k);
                model.surfaceSets[s.surfaceSet] = group.ids;
            }
            model.shellStructures.push_back(s);
        }
        if (groups.size() > 1)
            Warning("PSHELL " + Str(pid) + ": its elements have " + Str(static_cast<std::int64_t>(groups.size())) +
                    " different material axes (THETA or MCID): split into as many shell structures, each on a set of "
                    "its own");
    }
    // Solid structures.
    for (const auto& [pid, name] : solidProperties) {
        FemSolidStructure s;
        s.name = "STRUCT_" + name;
        s.property = name;
        s.volumeSet = "PID_" + Str(pid);
        const std::string& cordm = solidCordm[pid];
        // A CORDM that is no integer counts as 0, the basic system, and leaves the structure's
        // axes at their defaults.
        const std::int32_t cid = IsIntegerText(cordm) ? ParseNastranInt(cordm) : 0;
        if (IsMaterialOrthotropic(model.solidProperties[name]) && cid != 0) {
            std::string reason;
            Frame frame;
            if (cid < 0) {
                reason = "the element coordinate system (CORDM -1) is not supported";
            } else if (ResolveCoordinateSystem(cid, coordinates, nodeLookup, frame, reason, 0, true)) {
                // The test below takes any text in reason as a failure, so it is emptied on
                // success.
                reason.clear();
                std::copy(frame.e1.begin(), frame.e1.end(), s.axis1);
                std::copy(frame.e2.begin(), frame.e2.end(), s.inPlane12);
            }
            if (!reason.empty()) {
                Error("PSOLID " + Str(pid) + ": its material axes (CORDM) cannot be read: " + reason);
                continue;
            }
        }
        model.solidStructures.push_back(s);
    }
}

// Turns the dimensions of a PBARL or PBEAML section into outline points, x and y alternating. An
// empty result means that the dimensions give no section. A type not named here is built as an I,
// so the caller has to filter the types first, as ReadBeams does with kTypes.
std::vector<double> PbarlOutline(const std::string& type, const double dim[6]) {
    using namespace SectionShape;
    if (type == "ROD") return BuildStandardSectionOutline(Circle, 2 * dim[0], 0, 0, 0);
    // The card gives radii and the builder takes the outer diameter and the wall: radii 10 and 8
    // become 20 and 2.
    if (type == "TUBE") return BuildStandardSectionOutline(Tube, 2 * dim[0], 0, dim[0] - dim[1], 0);
    if (type == "BAR") return BuildStandardSectionOutline(Rectangle, dim[0], dim[1], 0, 0);
    // BOX, T and L list the flange thickness before that of the web, so the last two dimensions
    // change places; CHAN already has the web first and keeps its order.
    if (type == "BOX") return BuildStandardSectionOutline(Box, dim[0], dim[1], dim[3], dim[2]);
    if (type == "T") return BuildStandardSectionOutline(TSection, dim[0], dim[1], dim[3], dim[2]);
    if (type == "CHAN") return BuildStandardSectionOutline(Channel, dim[0], dim[1], dim[2], dim[3]);
    if (type == "L") return BuildStandardSectionOutline(Angle, dim[0], dim[1], dim[3], dim[2]);
    // I: height, bottom flange width, top flange width, web, bottom and top flange thickness.
    const double h = dim[0], a = dim[1], b = dim[2], tw = dim[3], tb = dim[4], tt = dim[5];
    // Both flanges must be wider than the web and leave some web between them, or the outline
    // would cross or touch itself.
    if (!(h > 0 && a > tw && b > tw && tw > 0 && tb > 0 && tt > 0 && h > tb + tt)) return {};
    // Runs counterclockwise from the lower left corner with the bottom edge at y = 0 and repeats
    // the first point to close. For h = 100, tb = 10 and tt = 8 the web reaches from 10 to 92.
    std::vector<double> out = {-a / 2, 0,      a / 2,  0,      a / 2,   tb,      tw / 2,  tb,     tw / 2,
                               h - tt, b / 2,  h - tt, b / 2,  h,       -b / 2,  h,       -b / 2, h - tt,
                               -tw / 2, h - tt, -tw / 2, tb,   -a / 2,  tb,      -a / 2,  0};
    if (!MoveSectionToCentroid(out)) return {};
    return out;
}

// Works in three steps: the property cards become sections by PID, the bars become placements with
// direction and offset by PID, and the grouping turns the two into the structures of the model.
// Nodes must be in nodeLookup and materials in materialNames by then.
void Reader::ReadBeams() {
    struct Entry {
        std::string name;
        NamedSectionOutline section;
    };
    std::map<std::int32_t, Entry> entries;
    for (const NastranCard* cardPtr : beamProps) {
        const NastranCard& card = *cardPtr;
        if (card.fields.size() < 3) continue;
        const std::int32_t pid = ParseNastranInt(card.fields[0]);
        const std::int32_t mid = ParseNastranInt(card.fields[1]);
        const std::string label = card.name + " " + Str(pid);
        auto material = materialNames.find(mid);
        if (pid <= 0 || material == materialNames.end()) {
            Error(Context(card) + " has invalid PID or references unknown MID: " + Str(mid));
            continue;
        }
        if (entries.count(pid) != 0) {
            Error("Skipping duplicate beam property PID: " + Str(pid) + " on line " + Str(card.line));
            continue;
        }
        std::vector<double> outline;
        if (card.name == "PBAR" || card.name == "PBEAM") {
            // Fields 2 to 4 are the area, I1 and I2 on both cards. Field 5 is I12 on a PBEAM but
            // the torsion constant on a PBAR, hence the test of the card name below.
            outline = EquivalentSectionFromProperties(NastranFieldReal(card, 2), NastranFieldReal(card, 3),
                                                      NastranFieldReal(card, 4), label, messages.warnings);
            if (card.name == "PBEAM" && NastranFieldReal(card, 5) != 0.0)
                Warning(label + ": its product of inertia (I12) is not kept");
        } else if (card.name == "PROD") {
            // A rod card has an area but no bending inertias, so zeros are passed for them.
            outline = EquivalentSectionFromProperties(NastranFieldReal(card, 2), 0.0, 0.0, label, messages.warnings);
        } else {
            const std::string type = Upper(TrimWhitespace(NastranField(card, 3)));
            static const std::set<std::string> kTypes = {"ROD", "TUBE", "BAR", "BOX", "T", "CHAN", "L", "I"};
            if (kTypes.count(type) == 0) {
                Warning(label + " has unsupported section type '" + type +
                        "' (supported: ROD, TUBE, BAR, BOX, I, T, CHAN, L) - skipped");
                continue;
            }
            double dim[6];
            // The dimensions start at field 8, on the line after the type. PBEAML lists the
            // section of end A first, so that is the one taken for the whole beam.
            for (int k = 0; k < 6; ++k) dim[k] = NastranFieldReal(card, 8 + k);
            outline = PbarlOutline(type, dim);
            if (outline.empty()) {
                Warning(label + " has dimensions that give no valid section - skipped");
                continue;
            }
            if (type == "CHAN" || type == "L") {
                // Negating the x values mirrors the section left to right. Only these two types
                // are affected by that, as the others are symmetric about the vertical axis.
                for (std::size_t k = 0; k < outline.size(); k += 2) outline[k] = -outline[k];
                Warning(label + " (" + type +
                        "): please check which way the imported section opens, as this shape is not symmetric");
            }
        }
        if (outline.empty()) continue;
        entries[pid] = Entry{card.name + "_" + Str(pid), NamedSectionOutline{material->second, std::move(outline)}};
    }
    // CheckElementProperties later counts bars whose PID is not in here, so a property skipped
    // above leaves its bars reported as having none.
    for (const auto& [pid, entry] : entries) beamPids.insert(pid);

    std::map<std::int32_t, std::vector<ImportedBeamElement>> placements;
    std::size_t differentOffsets = 0;
    for (const NastranCard* cardPtr : lines) {
        const NastranCard& card = *cardPtr;
        if (card.fields.size() < 4) continue;
        const std::int32_t pid = ParseNastranInt(card.fields[1]);
        Vec3 a, b;
        if (entries.count(pid) == 0 || !nodeLookup.Get(ParseNastranInt(card.fields[2]), a) ||
            !nodeLookup.Get(ParseNastranInt(card.fields[3]), b))
            continue;
        const Vec3 d = Sub(b, a);
        Vec3 v{0, 0, 0};
        // A CROD carries no orientation fields; v stays zero and ChooseBeamOrientationVector has
        // to do with the bar's direction alone.
        const bool oriented = card.name == "CBAR" || card.name == "CBEAM";
        if (oriented && !IsBlankField(card, 4)) {
            const std::string& f4 = card.fields[4];
            // Field 4 holds either a grid point G0 or the first component of a vector. It is a
            // grid only if the next two fields are blank and it has no mark of a real: 17 alone is
            // grid 17, while 1. alone is the vector (1, 0, 0).
            if (IsBlankField(card, 5) && IsBlankField(card, 6) && f4.find_first_of(".eEdD") == std::string::npos) {
                Vec3 g0;
                if (nodeLookup.Get(ParseNastranInt(f4), g0)) v = Sub(g0, a);
            } else {
                v = {NastranFieldReal(card, 4), NastranFieldReal(card, 5), NastranFieldReal(card, 6)};
            }
        }
        ImportedBeamElement e;
        e.id = ParseNastranInt(card.fields[0]);
        e.direction = ChooseBeamOrientationVector(d, v);
        if (oriented && card.fields.size() > 10) {
            const Vec3 wa{NastranFieldReal(card, 10), NastranFieldReal(card, 11), NastranFieldReal(card, 12)};
            const Vec3 wb{NastranFieldReal(card, 13), NastranFieldReal(card, 14), NastranFieldReal(card, 15)};
            const double diff = std::fabs(wa[0] - wb[0]) + std::fabs(wa[1] - wb[1]) + std::fabs(wa[2] - wb[2]);
            // The difference is measured against the size of the offset at end A. If that offset
            // is zero, any offset at end B counts.
            if (diff > 1e-9 * (std::fabs(wa[0]) + std::fabs(wa[1]) + std::fabs(wa[2]))) ++differentOffsets;
            // Projects the offset onto the section axes: x is square to the up vector and the bar,
            // y square to the bar and x. For a bar along X with up vector (0, 0, 1), the offset
            // (0, 2, 5) gives 2 and 5; a part along the bar is lost. A bar of no length, or one
            // parallel to its up vector, has no such axes and keeps the default offset.
            const Vec3 upd = Cross(e.direction, d);
            const double ul = Norm(upd), dl = Norm(d);
            if (ul > 0.0 && dl > 0.0) {
                const Vec3 x = Scale(upd, 1.0 / ul);
                const Vec3 y = Scale(Cross(d, x), 1.0 / dl);
                e.offset = {Dot(wa, x), Dot(wa, y)};
            }
        }
        placements[pid].push_back(e);
    }
    if (differentOffsets > 0)
        Warning(Str(static_cast<std::int64_t>(differentOffsets)) +
                " beam element(s) have different offsets at their ends: the offset of end A is used for both");

    std::map<std::string, NamedSectionOutline> properties;
    std::vector<ImportedBeamStructure> structures;
    // The target refers to model.lineSets directly, while properties and structures are local and
    // copied into the model afterwards. MakeLineSets runs later and leaves line sets that exist by
    // then alone.
    BeamGroupingTarget target{properties, model.lineSets, structures};
    for (const auto& [pid, elements] : placements) {
        const Entry& entry = entries[pid];
        GroupBeamOffsetsAndOrientations(target, entry.name, entry.section, "PID_" + Str(pid), elements,
                                        messages.warnings);
    }
    // Moving the outlines empties the local sections, so this must come after the last grouping
    // call.
    for (auto& [name, section] : properties)
        model.beamProperties[name] = FemBeamProperty{section.materialName, std::move(section.outline)};
    for (const ImportedBeamStructure& s : structures) {
        FemBeamStructure b;
        b.property = s.propertyName;
        b.lineSet = s.elementSetName;
        const double l = Norm(s.yDirection);
        // Brought to unit length; a zero vector is kept as it is to avoid dividing by zero.
        for (int k = 0; k < 3; ++k) b.yDirection[k] = l > 0.0 ? s.yDirection[k] / l : s.yDirection[k];
        model.beamStructures.push_back(std::move(b));
    }
    if (structures.size() > placements.size())
        Warning("Beam elements of one property have different orientations or offsets: " +
                Str(static_cast<std::int64_t>(placements.size())) + " beam properties were split into " +
                Str(static_cast<std::int64_t>(structures.size())) + " beam structures, each with one up vector");
}

}  // namespace nastran_reader
