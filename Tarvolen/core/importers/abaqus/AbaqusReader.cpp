/*
 * Reads an Abaqus input deck line by line into a FemData model and collects errors and warnings on
 * the way. The entry functions clear messages and model, load the text and pass it to Reader::Run,
 * which walks the lines and then runs the finishing steps on what was gathered. KeywordLine turns
 * a star line into state (keyword, parameters, current material, set or section), and DataLine
 * sends the lines after it to a handler that relies on that state. An include goes through the
 * same Reader, so model, sets and counters are shared between files.
 */
#include "importers/abaqus/AbaqusReader.h"

#include "importers/abaqus/AbaqusReaderParts.h"

namespace abaqus_reader {

// Drives one import: walk first, then the finishing steps. A false from Report or Walk ends it at
// once, so the model may then hold nodes and elements whose sets, materials and sections were not
// finished.
void Reader::Run(std::string_view text, const std::string& path) {
    if (!Report(0, "Reading file...")) return;
    if (!Walk(text, path, 0)) return;
    // unreadOrder_ keeps the order in which the keywords first appeared, which the lookup by name
    // in unread_ does not show. Blocks found in included files are counted in the same totals.
    for (const std::string& keyword : unreadOrder_) {
        const long long blocks = unread_[keyword];
        Warning("*" + keyword + " is not read " + kDash + " " +
                (blocks == 1 ? std::string("its block is skipped") : Str(blocks) + " blocks skipped"));
    }

    // The finishing steps wait for the whole deck because the walk only stores raw lines and names
    // for them, such as the *ELASTIC lines in elastic_ or the sections in beamSections_.
    FinishMaterials();
    if (!Report(96, "Resolving element sets...")) return;
    FinishElementSets();
    if (switches_.readProperties) {
        FinishSectionStructures();
        FinishBeamSections();
    }
    if (switches_.readSets) FinishSurfaces();
    // Couplings are collected from *COUPLING, *KINEMATIC COUPLING and *MPC alike, so one finishing
    // step serves the three keywords.
    if (switches_.readMpcs && !couplings_.empty()) FinishCouplings();
    FinishGravity();
    if (progress_) progress_(100, "Parsing complete");
}

// Walks one file's text; Include calls it again with depth + 1 for a nested file. Returns false
// once the import has been stopped, and the caller must then not go on.
bool Reader::Walk(std::string_view text, const std::string& path, int depth) {
    const Lines lines = SplitLines(text);
    // Progress is reported by the outermost file alone. A nested file has its own line count, and
    // its percentages would make the bar jump back.
    const bool top = depth == 0;
    if (top && !Report(5, "Parsing keywords...")) return false;
    int last = 5;
    const std::size_t n = lines.size();
    for (std::size_t q = 0; q < n; ++q) {
        if (top) {
            // Maps the line index to 5 up to 94, below the 96 that Run reports next. With 200
            // lines, line index 100 gives 100 * 90 / 200 + 5 = 50. The product is taken in long
            // long so that a long file does not overflow it.
            const int p = static_cast<int>(static_cast<long long>(q) * 90 / static_cast<long long>(std::max<std::size_t>(n, 1))) + 5;
            // Report is called only when the whole percentage rises, so at most some ninety times
            // however many lines there are.
            if (p > last) {
                last = p;
                if (!Report(p, "Parsing...")) return false;
            }
        } else if (stopped_) {
            return false;
        }
        const std::string_view line = text.substr(lines[q].first, lines[q].second);
        // Blank lines are dropped before the field split, which also makes line[0] below valid.
        if (Trim(line).empty()) continue;
        if (line.size() >= 2 && line[0] == '*' && line[1] == '*') continue;
        Fields fields = SplitFields(line);
        // One-based number within the current file. It is set before the line is handled because
        // Where() and the records of first definitions read it.
        line_ = static_cast<long long>(q) + 1;
        // The star must be in the first column: the line is not trimmed here, so an indented star
        // line is taken as data.
        if (line[0] == '*') {
            KeywordLine(fields, path, depth);
            if (stopped_) return false;
        } else {
            // q is passed by reference because an element may run over several lines; ElementLine
            // moves q past the ones it has used up.
            DataLine(fields, text, lines, q);
        }
    }
    return !stopped_;
}

// Sets up the state that the data lines of this block will read. State of the previous block is
// reset first, then the branch for the keyword fills in its own part; a branch that refuses its
// line leaves the name empty or the index at -1, and the data handlers take that as "skip".
void Reader::KeywordLine(const Fields& fields, const std::string& path, int depth) {
    std::string_view first = fields[0];
    while (!first.empty() && first.front() == '*') first.remove_prefix(1);
    const std::string keyword = Upper(Trim(first));
    // The parameters stay in params_ until the next keyword line, as NodeLine and ElementLine
    // still ask for NSET and TYPE while reading data.
    params_.clear();
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // "ELSET=Top" is stored as ELSET with the value Top; a bare flag such as GENERATE is
        // stored with an empty value, so that its presence can be asked for. Only the parameter
        // name is put in upper case here, the value keeps its spelling.
        const std::string& field = fields[i];
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos)
            params_[Upper(Trim(field))] = std::string();
        else
            params_[Upper(Trim(std::string_view(field).substr(0, equals)))] =
                std::string(Trim(std::string_view(field).substr(equals + 1)));
    }
    // Resets of every keyword line.
    elementUnsupported_ = false;
    elementSet_.clear();
    setName_.clear();
    setGenerate_ = false;
    // *ELASTIC and *DENSITY carry no material name and belong to the last *MATERIAL, so material_
    // has to outlive them. A keyword that is not a material option closes the material.
    if (!IsMaterialOption(keyword)) material_.clear();
    orientation_.clear();
    elasticUnsupported_ = false;
    shellLineRead_ = false;
    // *CENTROID and *SHEAR CENTER follow a beam section and complete it, so the index of the open
    // section survives these two keywords.
    if (keyword != "CENTROID" && keyword != "SHEAR CENTER") beamSection_ = -1;
    surface_.clear();
    // In the same way *KINEMATIC and *DISTRIBUTING complete the *COUPLING before them; after
    // another keyword they find -1 and change nothing.
    if (keyword != "KINEMATIC" && keyword != "DISTRIBUTING") coupling_ = -1;
    keyword_ = keyword;

    if (keyword == "ELEMENT") {
        surplusWarned_ = false;
        const std::string type = Upper(Param("TYPE"));
        // Also sets elementNodes_, the number of node IDs that ElementLine expects on each
        // element; it becomes 0 for a type that is not known.
        elementKind_ = AbaqusElementTypeTable(type, elementNodes_);
        if (elementKind_ == AbaqusElementKind::Unsupported) {
            elementUnsupported_ = true;
            Warning("Unsupported or unrecognized element TYPE='" + type + "' " + kDash + " its elements are skipped.");
        }
        const std::string set = Param("ELSET");
        if (!set.empty()) elementSet_ = NameOf(set);
    } else if (keyword == "NSET" || keyword == "ELSET") {
        setIsElset_ = keyword == "ELSET";
        setName_ = NameOf(Param(setIsElset_ ? "ELSET" : "NSET"));
        setGenerate_ = HasParam("GENERATE");
        if (setName_.empty()) Warning("*" + keyword + " with no name parameter " + kDash + " ignored");
    } else if (keyword == "MATERIAL") {
        material_ = NameOf(Param("NAME"));
        if (material_.empty()) {
            Warning("*MATERIAL with no NAME= " + kDash + " ignored");
        } else if (switches_.readMaterials && !model_.materials.count(material_)) {
            MaterialDef zero;
            zero.name = material_;
            zero.youngsModulus = zero.poissonsRatio = zero.density = 0.0;
            model_.materials[material_] = zero;
            // Remembers the materials that came from a *MATERIAL line of this import.
            materialsMade_.insert(material_);
        }
    } else if (keyword == "ELASTIC") {
        if (switches_.readMaterials && !material_.empty()) {
            // Without TYPE= the block is taken as ISOTROPIC. The spelling from the deck is kept in
            // written so that the error can quote it.
            const std::string written = HasParam("TYPE") ? Upper(Param("TYPE")) : "ISOTROPIC";
            const std::string type = CanonicalElasticType(written);
            if (type.empty()) {
                elasticUnsupported_ = true;
                Error("Material " + material_ + ": *ELASTIC, TYPE=" + written +
                      " is not read (only ISOTROPIC, ENGINEERING CONSTANTS, LAMINA and ORTHOTROPIC are)");
            } else {
                // Assigning a new entry drops the lines of an earlier *ELASTIC block of the same
                // material: the last block counts.
                elastic_[material_] = Elastic{type, {}};
            }
        }
    } else if (keyword == "DENSITY") {
        // Starting the count again lets the first line of a second *DENSITY block replace the
        // value of the first block.
        if (!material_.empty()) densityLines_[material_] = 0;
    } else if (keyword == "SOLID SECTION" || keyword == "SHELL SECTION") {
        sectionSet_ = NameOf(Param("ELSET"));
        sectionMaterial_ = NameOf(Param("MATERIAL"));
        if (sectionSet_.empty() || sectionMaterial_.empty()) {
            Warning("*" + keyword + " missing ELSET= or MATERIAL= " + kDash + " ignored");
            // An empty sectionSet_ makes SectionDataLine pass over the data line of a refused
            // shell section.
            sectionSet_.clear();
            sectionMaterial_.clear();
        } else {
            const bool solid = keyword == "SOLID SECTION";
            // The property name is built from the set name, so a solid section on set WEB becomes
            // SOLIDSECTION_WEB. A second section of the same kind on that set replaces the first.
            const std::string property = (solid ? "SOLIDSECTION_" : "SHELLSECTION_") + sectionSet_;
            // A solid property needs nothing but the material and is stored at once. A shell
            // property also needs a number from the data line and is stored by SectionDataLine.
            if (solid && switches_.readProperties) model_.solidProperties[property] = sectionMaterial_;
            const std::string orientation = NameOf(Param("ORIENTATION"));
            if (!orientation.empty()) sectionOrientations_[property] = orientation;
        }
    } else if (keyword == "BEAM SECTION" || keyword == "BEAM GENERAL SECTION") {
        if (switches_.readProperties) {
            BeamSectionEntry entry;
            entry.general = keyword == "BEAM GENERAL SECTION";
            entry.set = NameOf(Param("ELSET"));
            entry.material = NameOf(Param("MATERIAL"));
            // A general section that names no SECTION= counts as GENERAL; for a plain beam section
            // the shape stays empty.
            entry.section = HasParam("SECTION") ? Upper(Param("SECTION")) : (entry.general ? "GENERAL" : "");
            entry.density = RealOf(Param("DENSITY"));
            // *BEAM GENERAL SECTION may come without a material, so only the set is required of
            // it.
            if (entry.set.empty() || (!entry.general && entry.material.empty())) {
                Warning("*" + keyword + " missing ELSET= or MATERIAL= " + kDash + " ignored");
            } else {
                beamSections_.push_back(std::move(entry));
                // The open section is held as an index and not as a pointer, because the vector
                // may move its entries when it grows.
                beamSection_ = static_cast<int>(beamSections_.size()) - 1;
            }
        }
    } else if (keyword == "ORIENTATION") {
        const std::string name = NameOf(Param("NAME"));
        if (name.empty()) {
            Warning("*ORIENTATION with no NAME= " + kDash + " ignored");
        } else {
            Orientation o;
            if (HasParam("SYSTEM")) o.system = Upper(Param("SYSTEM"));
            if (HasParam("DEFINITION")) o.definition = Upper(Param("DEFINITION"));
            // The entry is stored before its data lines arrive; DataLine appends them under the
            // name kept in orientation_. A second orientation with the same name starts over with
            // no lines.
            orientations_[name] = o;
            orientation_ = name;
        }
    } else if (keyword == "DISTRIBUTION") {
        distribution_ = NameOf(Param("NAME"));
        if (!distribution_.empty()) {
            Distribution d;
            if (HasParam("LOCATION")) d.location = Upper(Param("LOCATION"));
            distributions_[distribution_] = d;
        }
    } else if (keyword == "SURFACE") {
        const std::string name = NameOf(Param("NAME"));
        const std::string type = HasParam("TYPE") ? Upper(Param("TYPE")) : "ELEMENT";
        if (name.empty()) {
            Warning("*SURFACE with no NAME= " + kDash + " ignored");
        } else if (type == "ELEMENT" || type == "NODE") {
            surface_ = name;
            surfaceIsNode_ = type == "NODE";
        } else {
            Warning("*SURFACE '" + name + "' has unsupported TYPE=" + type + " " + kDash + " ignored");
        }
    } else if (keyword == "COUPLING") {
        if (switches_.readMpcs) {
            Coupling c;
            c.name = NameOf(Param("CONSTRAINT NAME"));
            c.reference = NameOf(Param("REF NODE"));
            c.surface = NameOf(Param("SURFACE"));
            couplings_.push_back(std::move(c));
            // Keeps the new coupling open for the *KINEMATIC or *DISTRIBUTING line that sets its
            // type and degrees of freedom.
            coupling_ = static_cast<int>(couplings_.size()) - 1;
        }
    } else if (keyword == "KINEMATIC" || keyword == "DISTRIBUTING") {
        if (switches_.readMpcs && coupling_ >= 0)
            couplings_[static_cast<std::size_t>(coupling_)].type =
                keyword == "KINEMATIC" ? CouplingType::Kinematic : CouplingType::Distributing;
    } else if (keyword == "KINEMATIC COUPLING") {
        if (switches_.readMpcs) {
            Coupling c;
            c.type = CouplingType::Kinematic;
            c.reference = NameOf(Param("REF NODE"));
            // No index is kept here: the data lines of this block go to couplings_.back(), and
            // nothing else is appended until the next keyword.
            couplings_.push_back(std::move(c));
        }
    } else if (keyword == "STEP") {
        ++stepCounter_;
        const std::string name = NameOf(Param("NAME"));
        // The counter also runs over named steps, so an unnamed step after two named ones becomes
        // STEP-3.
        stepName_ = name.empty() ? "STEP-" + Str(stepCounter_) : name;
        loadCase_.clear();
    } else if (keyword == "END STEP") {
        stepName_.clear();
        loadCase_.clear();
    } else if (keyword == "LOAD CASE") {
        // While a load case is open its name takes the place of the step name for gravity loads,
        // see DloadLine.
        loadCase_ = NameOf(Param("NAME"));
    } else if (keyword == "END LOAD CASE") {
        loadCase_.clear();
    } else if (keyword == "INCLUDE") {
        Include(path, depth);
        // The included file's last keyword does not reach the lines after
        // *INCLUDE: they belong to no keyword, as they would in Abaqus.
        keyword_ = "INCLUDE";
    } else if (keyword == "PART" || keyword == "INSTANCE") {
        if (!partsWarned_)
            Warning("The file is organised in parts and instances: the nodes and elements of every part are read "
                    "once, with their IDs as written; instance positions are not applied");
        partsWarned_ = true;
    } else if (!IsReadKeyword(keyword)) {
        // What the reader does not read is said once per keyword, with the
        // number of its blocks, when the walk ends.
        auto [it, inserted] = unread_.try_emplace(keyword, 0);
        if (inserted) unreadOrder_.push_back(keyword);
        ++it->second;
    }
}

// Reads the file named by *INCLUDE and walks it in place. The checks go from cheap to costly
// (name, folder, depth, recursion, limits, then the read itself), and a refusal leaves the
// including file to go on with its next line.
void Reader::Include(const std::string& path, int depth) {
    const std::string input = Param("INPUT");
    // Quotes are removed only when they stand at both ends: "mesh.inp" in quotes becomes mesh.inp,
    // while a single stray quote stays part of the name.
    const std::string name =
        input.size() >= 2 && input.front() == '"' && input.back() == '"' ? input.substr(1, input.size() - 2) : input;
    if (name.empty()) {
        Warning("*INCLUDE with no INPUT= " + kDash + " ignored");
        return;
    }
    if (path.empty()) {
        Warning("*INCLUDE, INPUT=" + name + " is not followed: the text read has no folder");
        return;
    }
    // The outermost file has depth 0, so its own includes are at depth 1 and kMaxIncludeDepth is
    // the deepest level still read.
    if (depth + 1 > kMaxIncludeDepth) {
        Warning("*INCLUDE, INPUT=" + name + " nests deeper than " + Str(kMaxIncludeDepth) + " files " + kDash +
                " skipped");
        return;
    }
    std::filesystem::path file(name);
    // A relative name is taken from the folder of the including file, which for a nested include
    // is not the folder of the main deck.
    if (file.is_relative()) file = std::filesystem::path(path).parent_path() / file;
    std::error_code code;
    // Two spellings of one path, such as a/../b.inp and b.inp, must compare equal for the
    // recursion check, hence the canonical form.
    const std::string canonical = std::filesystem::weakly_canonical(file, code).string();
    // An include is in the chain only while its walk runs. The same file may therefore be included
    // twice one after the other, but not from within itself.
    if (includeChain_.count(canonical)) {
        Warning("*INCLUDE, INPUT=" + name + " includes itself again " + kDash + " skipped");
        return;
    }
    // What one deck may read in all: past either limit nothing more is read,
    // and one error says which limit was met.
    if (limitReached_) return;
    // Sets limitReached_ before reporting, so the test above silences later includes and the error
    // appears once for the import.
    auto limitMet = [&](const std::string& limit) {
        limitReached_ = true;
        Error("*INCLUDE, INPUT=" + name + " (" + Where() + "): the deck would read " + limit +
              ", the most one import reads " + kDash + " it and every later include are not read");
    };
    if (filesRead_ >= limits_.files) {
        limitMet("more than " + Str(limits_.files) + " files");
        return;
    }
    // The sizes are unsigned: subtracting without the comparison would wrap to a huge remainder
    // once more had been read than allowed. With 100 allowed and 120 read, left is 0.
    const std::uint64_t left = limits_.totalBytes > bytesRead_ ? limits_.totalBytes - bytesRead_ : 0;
    std::error_code sizeCode;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeCode);
    // The size is asked first so that the limit error can be given without loading the file. If
    // the size cannot be told, the read below is still capped by left.
    if (!sizeCode && size > left) {
        limitMet("more than " + SizeText(limits_.totalBytes) + " in all");
        return;
    }
    std::string text, refusal;
    // The cap is the smaller of the limit for one include and what is left of the total, so a
    // single file cannot use up more than either allows.
    if (!import_text::ReadRegularFile(file.string(), std::min<std::uint64_t>(kMaxIncludeBytes, left), text, refusal)) {
        if (refusal == "cannot be opened")
            Error("Could not open file: " + file.string());
        else
            Error("*INCLUDE, INPUT=" + name + ": " + file.string() + " " + refusal + " " + kDash + " not read");
        return;
    }
    ++filesRead_;
    bytesRead_ += text.size();
    includeChain_.insert(canonical);
    // The including file's keyword state does not run into the included one.
    keyword_.clear();
    // Walk overwrites line_ and file_; both are put back afterwards so that messages about the
    // including file name the right place.
    const long long includeLine = line_;
    const int includingFile = file_;
    // Names are added and not removed when the include ends, because the records of first
    // definitions keep the index and may be quoted much later.
    files_.push_back(name);
    file_ = static_cast<int>(files_.size()) - 1;
    // The nested walk replaces params_ and the other block state, so nothing from the *INCLUDE
    // line may be read from them after this call.
    Walk(text, file.string(), depth + 1);
    line_ = includeLine;
    file_ = includingFile;
    includeChain_.erase(canonical);
}

std::string Reader::Where(long long line, int file) const {
    const std::string& name = files_[static_cast<std::size_t>(file)];
    return "line " + Str(line) + (name.empty() ? std::string() : " of " + name);
}

// Sends a data line to the handler of the current keyword, if the switch for that kind of data is
// on and the block was not refused. A keyword without a branch here, or an empty one at the start
// of an include, has its data lines dropped silently.
void Reader::DataLine(Fields& f, std::string_view text, const Lines& lines, std::size_t& q) {
    const std::string& k = keyword_;
    if (k == "NODE") {
        if (switches_.readNodes) NodeLine(f);
    } else if (k == "ELEMENT") {
        if (switches_.readElements && !elementUnsupported_ && elementKind_ != 0) ElementLine(f, text, lines, q);
    } else if (k == "NSET" || k == "ELSET") {
        if (switches_.readSets && !setName_.empty()) SetLine(f);
    } else if (k == "ELASTIC" || k == "DENSITY") {
        if (switches_.readMaterials && !material_.empty()) MaterialDataLine(f);
    } else if (k == "SHELL SECTION" || k == "BEAM SECTION" || k == "BEAM GENERAL SECTION" || k == "CENTROID") {
        if (switches_.readProperties) SectionDataLine(f);
    } else if (k == "ORIENTATION") {
        // The fields are kept as text; reading them as numbers or names is left for later, when
        // the system and definition of the orientation are known.
        if (!orientation_.empty()) orientations_[orientation_].lines.push_back(f);
    } else if (k == "DISTRIBUTION") {
        if (!distribution_.empty()) DistributionLine(f);
    } else if (k == "SURFACE") {
        if (switches_.readSets && !surface_.empty() && !f[0].empty()) SurfaceLine(f);
    } else if (k == "KINEMATIC" || k == "KINEMATIC COUPLING" || k == "MPC") {
        if (switches_.readMpcs) CouplingLine(f);
    } else if (k == "DLOAD") {
        if (switches_.readGravity) DloadLine(f);
    }
}

void Reader::NodeLine(const Fields& f) {
    // Coordinates left out are 0, as Abaqus and CalculiX read them: a node
    // line of a plane model (id, x, y), or one that omits a zero z, is a node.
    if (f.size() < 2) {
        Warning("*NODE data line has no coordinates (id, x, y, z) " + kDash + " skipped");
        return;
    }
    const std::int32_t id = IdOf(f[0]);
    if (id <= 0) {
        Warning("*NODE data line has invalid node id: " + f[0]);
        return;
    }
    const FemNode node{id, RealOf(f[1]), f.size() > 2 ? RealOf(f[2]) : 0.0, f.size() > 3 ? RealOf(f[3]) : 0.0};
    // A node given twice is read once when both lines agree; otherwise the
    // deck does not say where the node is.
    const auto [seen, fresh] = nodesSeen_.try_emplace(id, FirstDefinition{0, model_.nodes.size(), line_, file_});
    // The record made above holds the size of model_.nodes before the push, which is the index
    // this node gets. For an ID already seen nothing was inserted, and seen points to the first
    // definition.
    if (!fresh) {
        const FemNode& first = model_.nodes[seen->second.index];
        // The coordinates are compared exactly, so two lines that differ only in the last digit
        // count as a conflict.
        if (first.x == node.x && first.y == node.y && first.z == node.z)
            Warning("*NODE " + Str(id) + " on " + Where() + " repeats the node of " + Where(seen->second.line, seen->second.file) +
                    "; read once");
        else
            Error("*NODE " + Str(id) + " on " + Where() + " is defined again with other coordinates (first on " +
                  Where(seen->second.line, seen->second.file) + ")");
        return;
    }
    model_.nodes.push_back(node);
    if (switches_.readSets) {
        const std::string set = Param("NSET");
        if (!set.empty()) model_.vertexSets[NameOf(set)].push_back(id);
    }
}

void Reader::ElementLine(Fields& f, std::string_view text, const Lines& lines, std::size_t& q) {
    // One field for the element ID plus one for each node ID: a type with 8 nodes needs 9 fields.
    const std::size_t needed = static_cast<std::size_t>(elementNodes_) + 1;
    // A line that ends with a comma goes on in the next one, as long as the
    // element still lacks node IDs; a keyword or comment line never continues
    // an element.
    const long long startLine = line_;
    auto where = [&] { return Where(startLine, file_); };
    // A trailing comma shows up as an empty last field. It is noted here because the empty fields
    // are removed on the next line.
    bool openEnd = f.size() > 1 && f.back().empty();
    while (!f.empty() && f.back().empty()) f.pop_back();
    // For an 8-node type, "1, 11, 12, 13, 14," leaves 5 of 9 fields, so the next line is joined to
    // it. Without a trailing comma, or once 9 fields are there, the loop ends.
    while (openEnd && f.size() < needed && q + 1 < lines.size()) {
        const std::string_view next = text.substr(lines[q + 1].first, lines[q + 1].second);
        if (!next.empty() && next[0] == '*') break;
        // Moves the counter of Walk as well; otherwise the continuation would be read again as an
        // element of its own.
        ++q;
        // A blank line inside an element is used up and leaves openEnd as it was, so the line
        // after it can still continue the element.
        if (Trim(next).empty()) continue;
        Fields more = SplitFields(next);
        openEnd = more.size() > 1 && more.back().empty();
        while (!more.empty() && more.back().empty()) more.pop_back();
        f.insert(f.end(), more.begin(), more.end());
    }
    if (f.size() < needed) {
        Warning("*ELEMENT data line has fewer than " + Str(elementNodes_) + " node ids " + kDash + " skipped");
        return;
    }
    const std::int32_t id = IdOf(f[0]);
    if (id <= 0) {
        Warning("*ELEMENT data line has invalid element id: " + f[0]);
        return;
    }
    // More node IDs than the type has (decks that CalculiX solves hold such
    // lines): the first are read, once said per block.
    if (f.size() > needed && !surplusWarned_) {
        surplusWarned_ = true;
        Warning("*ELEMENT, TYPE=" + Upper(Param("TYPE")) + " element " + Str(id) + " on " + where() + " gives " +
                Str(static_cast<long long>(f.size() - 1)) + " node IDs; the type has " + Str(elementNodes_) +
                ": the first " + Str(elementNodes_) + " are read, here and in the later lines of its block");
    }
    std::vector<std::int32_t> nodes(static_cast<std::size_t>(elementNodes_));
    for (int i = 0; i < elementNodes_; ++i) {
        nodes[static_cast<std::size_t>(i)] = IdOf(f[static_cast<std::size_t>(i) + 1]);
        // One bad node ID drops the whole element. This comes before the element is recorded as
        // seen, so a later correct line with the same ID is still accepted.
        if (nodes[static_cast<std::size_t>(i)] < 1) {
            Warning("*ELEMENT data line (id " + Str(id) + ") has an invalid node id " + kDash + " skipped");
            return;
        }
    }
    using namespace AbaqusElementKind;
    // Chooses the set map that matches the kind of element; the pointer also serves below as the
    // test for a surface element.
    std::map<std::string, FemIdSet>* sets = elementKind_ == Line                                  ? &model_.lineSets
                                            : elementKind_ == Triangle || elementKind_ == Quadrilateral ? &model_.surfaceSets
                                                                                                        : &model_.volumeSets;
    // Element IDs form one space across the kinds: an ID given again is read
    // once when the lines agree (same kind, same nodes), else it is an error.
    const std::size_t index = elementKind_ == Line ? model_.lineElements.size()
                              : sets == &model_.surfaceSets ? model_.surfaceElements.size()
                                                            : model_.volumeElements.size();
    // index is the size of the list before the push, so it is the place where this element will be
    // stored.
    const auto [seen, fresh] = elementsSeen_.try_emplace(id, FirstDefinition{elementKind_, index, startLine, file_});
    if (!fresh) {
        bool same = seen->second.kind == elementKind_;
        const std::size_t at = seen->second.index;
        if (same && elementKind_ == Line) {
            const FemLineElement& e = model_.lineElements[at];
            // A line element with three node IDs is stored by its first and third: 10, 11, 12
            // gives 10 and 12. The same rule has to hold here and at the push below, or a true
            // repeat would look like a conflict.
            same = e.node1 == nodes.front() && e.node2 == (nodes.size() == 3 ? nodes[2] : nodes[1]);
        } else if (same) {
            const bool surface = sets == &model_.surfaceSets;
            const std::int32_t* first = surface ? model_.surfaceElements[at].nodes : model_.volumeElements[at].nodes;
            const int corners = surface ? model_.surfaceElements[at].type : model_.volumeElements[at].type;
            // Only the corners are compared, since the model keeps no others. Two lines that
            // differ in mid-side nodes alone therefore count as the same element.
            same = std::equal(first, first + corners, nodes.begin());
        }
        if (!same) {
            Error("*ELEMENT " + Str(id) + " on " + where() + " is defined again differently (first on " +
                  Where(seen->second.line, seen->second.file) + ")");
            return;
        }
        Warning("*ELEMENT " + Str(id) + " on " + where() + " repeats the element of " +
                Where(seen->second.line, seen->second.file) + "; read once");
        return;
    }
    switch (elementKind_) {
        case Line:
            model_.lineElements.push_back({id, nodes.front(), nodes.size() == 3 ? nodes[2] : nodes[1]});
            break;
        case Triangle:
        case Quadrilateral: {
            FemSurfaceElement e;
            e.id = id;
            // type is the number of corners, and the corners are the first node IDs of the line.
            // For a type with more nodes the rest are not stored.
            e.type = elementKind_ == Triangle ? 3 : 4;
            for (int i = 0; i < e.type; ++i) e.nodes[i] = nodes[static_cast<std::size_t>(i)];
            model_.surfaceElements.push_back(e);
            break;
        }
        // Handles the volume kinds. An unsupported type does not get here, as DataLine filters it
        // out.
        default: {
            FemVolumeElement e;
            e.id = id;
            // 4 corners for a tetrahedron, 6 for a wedge and 8 for the remaining kind; an element
            // given with 20 nodes keeps its first 8.
            e.type = elementKind_ == Tetrahedron ? 4 : elementKind_ == Wedge ? 6 : 8;
            for (int i = 0; i < e.type; ++i) e.nodes[i] = nodes[static_cast<std::size_t>(i)];
            model_.volumeElements.push_back(e);
            break;
        }
    }
    // These members go straight into the map of their kind, while *ELSET members wait in elsets_,
    // where the kinds may be mixed.
    if (switches_.readSets && !elementSet_.empty()) (*sets)[elementSet_].push_back(id);
}

// Adds one data line to the open set, either as a GENERATE range or as a list of IDs and names of
// other sets. Blocks with the same name add to one set.
void Reader::SetLine(const Fields& f) {
    const std::string keyword = setIsElset_ ? "ELSET" : "NSET";
    // Node sets are written directly to the model; element sets gather in elsets_ until
    // FinishElementSets. Looking the name up creates the set, even if the line then adds nothing.
    std::vector<std::int32_t>& target = setIsElset_ ? elsets_[setName_] : model_.vertexSets[setName_];
    if (setGenerate_) {
        // Every data line of a GENERATE block is a range of its own.
        if (f.size() < 2) {
            Warning("*" + keyword + ", GENERATE data line needs at least start,end " + kDash + " skipped");
            return;
        }
        // Bounds are IDs (1 to the int32 limit) and the step goes upwards: a
        // range that asks for anything else is refused, never walked.
        const long long start = IntOf(f[0]), end = IntOf(f[1]);
        // The step is 1 when it is left out or empty. A step that is not an integer is refused
        // further down.
        const long long step = f.size() > 2 && !f[2].empty() ? IntOf(f[2]) : 1;
        const long long top = std::numeric_limits<std::int32_t>::max();
        if (!IsInteger(f[0]) || !IsInteger(f[1]) || start < 1 || end < 1 || start > top || end > top) {
            Warning("*" + keyword + " " + setName_ + ", GENERATE range " + f[0] + ", " + f[1] +
                    " does not run between IDs 1 and " + Str(top) + " " + kDash + " skipped");
            return;
        }
        if ((f.size() > 2 && !f[2].empty() && !IsInteger(f[2])) || step < 1 || end < start) {
            Warning("*" + keyword + " " + setName_ + ", GENERATE range " + f[0] + ", " + f[1] +
                    (f.size() > 2 ? ", " + f[2] : std::string()) + " does not run from start up to end with a " +
                    "positive step " + kDash + " skipped");
            return;
        }
        // Must come after the two checks above: they make sure that step is not 0 and that the
        // difference of the bounds fits. The size is tested before anything is added, so a refused
        // range leaves the set unchanged.
        if ((end - start) / step + 1 > kMaxGeneratedMembers) {
            Warning("*" + keyword + " " + setName_ + ", GENERATE range " + f[0] + ", " + f[1] + " gives more than " +
                    Str(kMaxGeneratedMembers) + " members " + kDash + " skipped");
            return;
        }
        // Counted, so that no step can carry the walk past the int32 range.
        const long long count = (end - start) / step + 1;
        // For 1, 10, 4 the count is 9 / 4 + 1 = 3 and the members are 1, 5 and 9; the end is a
        // member only when the step meets it.
        for (long long i = 0; i < count; ++i) target.push_back(static_cast<std::int32_t>(start + i * step));
        return;
    }
    for (const std::string& field : f) {
        if (field.empty()) continue;
        // An integer is a member ID, anything else the name of a set whose members are copied in.
        if (IsInteger(field)) {
            const std::int32_t v = IdOf(field);
            if (v != 0) target.push_back(v);
            continue;
        }
        const std::string name = NameOf(field);
        std::size_t added = 0;
        // Copies the members that the named set has at this moment. A set defined further down the
        // deck is not found yet, and later additions to the named set do not follow.
        auto append = [&](const std::map<std::string, FemIdSet>& sets) {
            const auto it = sets.find(name);
            if (it == sets.end()) return;
            // The set may be the target itself: copy first.
            const FemIdSet members = it->second;
            target.insert(target.end(), members.begin(), members.end());
            added += members.size();
        };
        // An element set may come from *ELSET or from ELSET= on *ELEMENT, and the latter lie in
        // the maps by kind, so four maps are searched. The results add up.
        if (setIsElset_) {
            append(elsets_);
            append(model_.lineSets);
            append(model_.surfaceSets);
            append(model_.volumeSets);
        } else {
            append(model_.vertexSets);
        }
        if (added == 0)
            Warning("*" + keyword + " " + setName_ + " references unknown or empty set '" + name + "' " + kDash +
                    " skipped");
    }
}

// Stores lines of *ELASTIC as numbers for FinishMaterials, and takes the density directly from the
// first line of its block.
void Reader::MaterialDataLine(const Fields& f) {
    if (keyword_ == "ELASTIC") {
        const auto it = elastic_.find(material_);
        // After an unsupported TYPE the lines must be dropped here, since elastic_ may still hold
        // an entry from an earlier block of the same material.
        if (elasticUnsupported_ || it == elastic_.end()) return;
        std::vector<double> values;
        // A trailing comma leaves an empty last field, which must not count as one more constant.
        const std::size_t count = (!f.empty() && f.back().empty()) ? f.size() - 1 : f.size();
        for (std::size_t i = 0; i < count; ++i) values.push_back(RealOf(f[i]));
        it->second.lines.push_back(std::move(values));
        return;
    }
    // *DENSITY: the first data line, as *ELASTIC takes its first line.
    const auto material = model_.materials.find(material_);
    if (material == model_.materials.end()) return;
    int& seen = densityLines_[material_];
    // The first line finds 0 and sets the density; the second finds 1, raises it to 2 and gives
    // the warning; from the third on nothing happens. The warning thus appears once per block.
    if (seen++ == 0) {
        material->second.density = RealOf(f[0]);
    } else if (seen == 2) {
        Warning("Material " + material_ +
                ": *DENSITY depends on temperature or field variables, the value of the first data line is used");
    }
}

void Reader::SectionDataLine(const Fields& f) {
    if (keyword_ == "SHELL SECTION") {
        // Only the first data line of a shell section is used; KeywordLine clears the flag for the
        // next block.
        if (sectionSet_.empty() || shellLineRead_) return;
        shellLineRead_ = true;
        model_.shellProperties["SHELLSECTION_" + sectionSet_] = FemShellProperty{sectionMaterial_, RealOf(f[0])};
        return;
    }
    // -1 means that no section is open: it was refused for a missing name, or another keyword came
    // between it and *CENTROID.
    if (beamSection_ < 0) return;
    BeamSectionEntry& entry = beamSections_[static_cast<std::size_t>(beamSection_)];
    if (keyword_ == "CENTROID") {
        // A line with a single value is ignored and leaves centroidGiven unset.
        if (f.size() >= 2) {
            entry.centroid = {RealOf(f[0]), RealOf(f[1])};
            entry.centroidGiven = true;
        }
        return;
    }
    std::vector<double> values;
    // Empty fields are kept as values too, so that each number stays at its position in the line.
    for (const std::string& field : f) values.push_back(RealOf(field));
    entry.lines.push_back(std::move(values));
}

void Reader::DistributionLine(const Fields& f) {
    Distribution& d = distributions_[distribution_];
    // Fields 1 to 6 fill the array and values left out stay 0. Field 0 tells which element the row
    // is for, so it is not part of them.
    std::array<double, 6> values{};
    for (std::size_t i = 1; i < f.size() && i <= 6; ++i) values[i - 1] = RealOf(f[i]);
    // A row with an empty first field holds the values for elements that have no row of their own.
    if (f[0].empty()) {
        d.hasDefault = true;
        d.defaults = values;
    } else if (IsInteger(f[0])) {
        // The ID is clamped because a plain cast could turn an oversized number into the ID of
        // another element: 3000000000 becomes 2147483647. A row given again for the same ID
        // replaces the earlier one.
        d.values[static_cast<std::int32_t>(std::clamp<long long>(IntOf(f[0]), std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()))] = values;
    } else if (d.label.empty()) {
        // The first field that is neither empty nor an integer is kept as the label; later ones
        // are ignored.
        d.label = f[0];
    }
}

void Reader::SurfaceLine(const Fields& f) {
    // A node surface stores a bare name or ID. An element surface stores it with the face, so
    // "TOP, S2" becomes a pair of the two, with an empty face when none is written.
    if (surfaceIsNode_)
        nodeSurfaces_[surface_].push_back(NameOf(f[0]));
    else
        elementSurfaces_[surface_].emplace_back(NameOf(f[0]), f.size() > 1 ? Upper(f[1]) : std::string());
}

void Reader::CouplingLine(const Fields& f) {
    if (keyword_ == "KINEMATIC") {
        if (coupling_ < 0) return;
        Coupling& c = couplings_[static_cast<std::size_t>(coupling_)];
        // Only the highest degree of freedom is kept, over the lines of the block: "1, 3" followed
        // by "6, 6" gives 6. A missing second field counts as 0 and changes nothing.
        c.largestDof = static_cast<int>(std::max<long long>({c.largestDof, IntOf(f[0]), f.size() > 1 ? IntOf(f[1]) : 0}));
        c.dofsGiven = true;
    } else if (keyword_ == "KINEMATIC COUPLING") {
        if (couplings_.empty() || f[0].empty()) return;
        Coupling& c = couplings_.back();
        c.nodeLabels.push_back(NameOf(f[0]));
        // After the node or set name come the first and last degree of freedom; "10, 1, 3" ties
        // node 10 up to 3. The maximum is shared by the whole coupling, not kept for each node.
        for (std::size_t i = 1; i < f.size() && i <= 2; ++i)
            c.largestDof = static_cast<int>(std::max<long long>(c.largestDof, IntOf(f[i])));
        // Separates a block that names its degrees of freedom from one that lists nodes alone,
        // where largestDof says nothing.
        if (f.size() > 1) c.dofsGiven = true;
    } else if (keyword_ == "MPC") {
        if (f.size() < 3) return;
        const std::string type = Upper(f[0]);
        if (type != "BEAM" && type != "PIN") {
            if (!mpcWarned_)
                Warning("*MPC of type " + type + " is not supported (only BEAM and PIN are read) " + kDash + " skipped");
            // Set once for the import, so only the first unsupported type is named.
            mpcWarned_ = true;
            return;
        }
        Coupling c;
        c.type = CouplingType::Kinematic;
        // An *MPC line becomes a kinematic coupling of its own: "BEAM, 12, 7" ties node 12 to
        // reference node 7.
        c.reference = NameOf(f[2]);
        c.nodeLabels.push_back(NameOf(f[1]));
        c.dofsGiven = true;
        // BEAM ties the three displacements and the three rotations, PIN only the displacements.
        c.largestDof = type == "BEAM" ? 6 : 3;
        couplings_.push_back(std::move(c));
    }
}

void Reader::DloadLine(const Fields& f) {
    // Other load types of *DLOAD are passed over without a message.
    if (f.size() < 2 || Upper(f[1]) != "GRAV") return;
    if (f.size() < 4) {
        Warning("*DLOAD GRAV data line needs the magnitude and the direction " + kDash + " skipped");
        return;
    }
    const double g = RealOf(f[2]);
    const Vec3 direction{RealOf(f[3]), f.size() > 4 ? RealOf(f[4]) : 0.0, f.size() > 5 ? RealOf(f[5]) : 0.0};
    const double length = Norm(direction);
    // Checked before the division by length below.
    if (length == 0.0) {
        Warning("*DLOAD GRAV data line has no direction (all its components are zero) " + kDash + " skipped");
        return;
    }
    // The direction is brought to length 1 and multiplied by the magnitude, so its own length has
    // no effect: 9810 with 0, 0, -2 gives a factor of 4905 and the vector 0, 0, -9810. The load
    // belongs to the open load case, or else to the step.
    gravity_.push_back({loadCase_.empty() ? stepName_ : loadCase_, NameOf(f[0]), Scale(direction, g / length)});
}

}  // namespace abaqus_reader

using namespace abaqus_reader;

// Finds the first row with a prefix that starts the type name. The comparison is case-sensitive,
// so callers pass the name in upper case.
int AbaqusElementTypeTable(const std::string& typeName, int& nodeCount) {
    // A prefix S4 would match S4R as well, and the first match wins: where one prefix begins
    // another, the longer one has to stand earlier in the table.
    for (const TypeRow& row : TypeRows())
        for (const char* prefix : row.prefixes)
            if (typeName.rfind(prefix, 0) == 0) {
                nodeCount = row.nodes;
                return row.kind;
            }
    nodeCount = 0;
    return AbaqusElementKind::Unsupported;
}

void ParseAbaqusText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                     const FemReadSwitches& switches, const ImportProgress& progress) {
    ParseAbaqusText(messages, text, path, model, switches, progress, AbaqusReadLimits{});
}

void ParseAbaqusText(ImportMessages& messages, std::string_view text, const std::string& path, FemData& model,
                     const FemReadSwitches& switches, const ImportProgress& progress, const AbaqusReadLimits& limits) {
    // Results of an earlier import are removed first, so messages and model describe this text
    // alone, even when it is refused.
    messages.errors.clear();
    messages.warnings.clear();
    model.Clear();
    if (text.empty()) {
        messages.errors.push_back("File is empty or could not be read: " + path);
        return;
    }
    // path is used for messages and as the base folder of relative includes; with an empty path
    // includes are not followed.
    Reader reader(messages, model, switches, progress, limits, text.size());
    reader.Run(text, path);
}

void ParseAbaqusInput(ImportMessages& messages, const std::string& path, FemData& model,
                      const FemReadSwitches& switches, const ImportProgress& progress) {
    ParseAbaqusInput(messages, path, model, switches, progress, AbaqusReadLimits{});
}

void ParseAbaqusInput(ImportMessages& messages, const std::string& path, FemData& model,
                      const FemReadSwitches& switches, const ImportProgress& progress, const AbaqusReadLimits& limits) {
    messages.errors.clear();
    messages.warnings.clear();
    model.Clear();
    // Opening the file once on its own separates a file that cannot be opened from one that is
    // empty, which gets a different message below.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        messages.errors.push_back("Could not open file: " + path);
        return;
    }
    std::error_code sizeCode;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeCode);
    // Compared before the read, so that a file over the limit is never loaded into memory. If the
    // size cannot be determined, the read goes ahead.
    if (!sizeCode && size > limits.totalBytes) {
        messages.errors.push_back("File " + path + " is larger than " + SizeText(limits.totalBytes) +
                                  ", the most one import reads " + kDash + " not read");
        return;
    }
    std::string text;
    if (!import_text::ReadWholeFile(path, text) || text.empty()) {
        messages.errors.push_back("File is empty or could not be read: " + path);
        return;
    }
    // Clears messages and model once more, which loses nothing, as each path that adds a message
    // has returned before.
    ParseAbaqusText(messages, text, path, model, switches, progress, limits);
}
