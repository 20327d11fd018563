/*
 * Builds the panel in which a mesh operation is edited. CreateGenerationPanel finds the item's
 * class by dynamic_cast and passes the item to the builder of that class; for an item of none of
 * these classes it returns null. Most builders hand the item's own fields to an OperationForm and
 * finish it, and edits reach the item's onChanged through ChangeOf. The handlers keep references
 * to the item, so it has to outlive its panel. The transform form and the hole list rebuild their
 * controls while the panel is open.
 */
#include "forms/GenerationPanels.h"

#include <utility>

#include <climits>
#include <cmath>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "forms/FormPrompts.h"
#include "forms/OperationForm.h"
#include "forms/ParamTextField.h"
#include "forms/SetPickers.h"
#include "views/PickSession.h"
#include "items/MeshOperations.h"
#include "trees/TreePanelBase.h"

namespace gui::forms {
namespace {

// Pick targets of the set kinds: vertex 6, line 7, surface 8 (volume 9 and
// face sets 10 follow from the kind).
constexpr int kVertexSets = 6, kLineSets = 7, kSurfaceSets = 8;

// Looks up onChanged when an edit happens, not when the panel is built, so a handler set or
// replaced later is the one that runs. The item is captured by reference.
std::function<void()> ChangeOf(MeshItem& item) {
    return [&item] {
        if (item.onChanged) item.onChanged();
    };
}

// Offers a vertex set only when it holds exactly one vertex.
std::function<bool(const NamedSet&)> SingleVertex(ProjectData& project) {
    // Taken once when the form is built; the plain pointer does not keep the library alive.
    // Without a library the filter turns down every set, as it does a set whose index is negative.
    const Lattisor::ILattisor* library = std::as_const(project).Mesh().library.get();
    return [library](const NamedSet& set) {
        return library && set.setIndex >= 0 && library->GetNumberOfVertexElementsInSet(set.setIndex) == 1;
    };
}

// Shared by the extruded line set, the loft and the line sweep. Both surfaces are optional, which
// is what the "None" entry is for.
void AddStartEndSurfaces(OperationForm& form, ProjectData& project, std::int32_t& start, std::int32_t& end) {
    form.AddSetChoice("Start Surface", kSurfaceSets, std::as_const(project).Mesh().surfaceSets, start, {}, "None");
    form.AddSetChoice("End Surface", kSurfaceSets, std::as_const(project).Mesh().surfaceSets, end, {}, "None");
}

wxArrayString Labels(std::initializer_list<const char*> texts) {
    wxArrayString labels;
    for (const char* t : texts) labels.Add(t);
    return labels;
}

// The rows map to the values -1, 0, 1 and 2, so "Y" in the third row stores 1 and the first row
// stores -1 for no plane. The caller words that first row, because what applies without a plane
// differs between operations.
void AddPlaneAxis(OperationForm& form, const wxString& label, std::int32_t& axis, const char* none) {
    form.AddChoice(label, Labels({none, "X", "Y", "Z"}), {-1, 0, 1, 2}, axis);
}

// One form serves the extrusions of a vertex, a line set and a surface set. The class decides
// which sets can be chosen; what is neither of the first two is treated as a surface extrusion, so
// a new subclass needs its own branch.
wxPanel* Extrusion(wxWindow* parent, MeshItemExtrusion& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    const MeshData& mesh = std::as_const(project).Mesh();
    if (dynamic_cast<MeshItemExtrudeVertexElement*>(&item))
        form.AddSetChoice("Vertex Set", kVertexSets, mesh.vertexSets, item.inputSet, SingleVertex(project));
    else if (dynamic_cast<MeshItemExtrudeLineElementSet*>(&item))
        form.AddSetChoice("Line Set", kLineSets, mesh.lineSets, item.inputSet);
    else
        form.AddSetChoice("Surface Set", kSurfaceSets, mesh.surfaceSets, item.inputSet);
    form.AddVector("Direction", item.direction[0], item.direction[1], item.direction[2]);
    form.AddDouble("Length", item.length);
    form.AddInt("Divisions", item.divisions);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    // Only the line extrusion has start and end surfaces, so the item is cast a second time and
    // their rows come last.
    if (auto* line = dynamic_cast<MeshItemExtrudeLineElementSet*>(&item))
        AddStartEndSurfaces(form, project, line->startSurface, line->endSurface);
    return form.Finish();
}

// Built like Extrusion, with an axis and an angle in degrees in place of direction and length. No
// class of this family gets start and end surfaces.
wxPanel* Revolution(wxWindow* parent, MeshItemRevolution& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    const MeshData& mesh = std::as_const(project).Mesh();
    if (dynamic_cast<MeshItemRevolveVertexElement*>(&item))
        form.AddSetChoice("Vertex Set", kVertexSets, mesh.vertexSets, item.inputSet, SingleVertex(project));
    else if (dynamic_cast<MeshItemRevolveLineElementSet*>(&item))
        form.AddSetChoice("Line Set", kLineSets, mesh.lineSets, item.inputSet);
    else
        form.AddSetChoice("Surface Set", kSurfaceSets, mesh.surfaceSets, item.inputSet);
    form.AddVector("Axis Point", item.axisPoint[0], item.axisPoint[1], item.axisPoint[2]);
    form.AddVector("Axis Direction", item.axisDirection[0], item.axisDirection[1], item.axisDirection[2]);
    form.AddDouble("Angle [deg]", item.angle);
    form.AddInt("Divisions", item.divisions);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    return form.Finish();
}

// Both ends go through SingleVertex, because a set with several vertices would not say where the
// line starts or ends. Nothing here stops the user from choosing the same set twice.
wxPanel* LineBetween(wxWindow* parent, MeshItemLineBetweenVertices& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetChoice("Start Vertex", kVertexSets, std::as_const(project).Mesh().vertexSets, item.startVertex, SingleVertex(project));
    form.AddSetChoice("End Vertex", kVertexSets, std::as_const(project).Mesh().vertexSets, item.endVertex, SingleVertex(project));
    form.AddInt("Divisions", item.divisions);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    return form.Finish();
}

// The circle needs no input set; it is described by numbers alone. The start and end angles are in
// degrees, and the "0 deg Direction" is what they are counted from.
wxPanel* Circle(wxWindow* parent, MeshItemLineCircle& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddVector("Center", item.center[0], item.center[1], item.center[2]);
    form.AddDouble("Radius", item.radius);
    form.AddInt("Segments", item.segments);
    form.AddVector("Normal", item.normal[0], item.normal[1], item.normal[2]);
    form.AddVector("0 deg Direction", item.startDirection[0], item.startDirection[1], item.startDirection[2]);
    form.AddDouble("Start Angle [deg]", item.startAngle);
    form.AddDouble("End Angle [deg]", item.endAngle);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    return form.Finish();
}

// The points are edited as a list of their own, and the remaining rows say how the curve through
// them is divided.
wxPanel* Spline(wxWindow* parent, MeshItemSpline& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddPoints("Points", item.points);
    form.AddSplineType("Curve", item.curve);
    form.AddInt("Divisions", item.divisions);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    // The plane values below are shown whether or not an axis is chosen, so the form needs no
    // rebuilding when the axis changes.
    AddPlaneAxis(form, "Start Plane Axis", item.startPlaneAxis, "None (curve end)");
    form.AddDouble("Start Plane Value", item.startPlaneValue);
    AddPlaneAxis(form, "End Plane Axis", item.endPlaneAxis, "None (curve end)");
    form.AddDouble("End Plane Value", item.endPlaneValue);
    form.AddInt("Segment Index", item.segmentIndex);
    return form.Finish();
}

// The item's own kind picks the label, the pick target and the set map together, so the three
// cannot drift apart. Kind 2 gives "Surface Sets", target 6 + 2 = 8 and the surface sets. The kind
// has to lie between 0 and 3, as the label array has four entries.
wxPanel* MergeSets(wxWindow* parent, MeshItemMergeSets& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    const int kind = item.SetKindMerged();
    const char* labels[4] = {"Vertex Sets", "Line Sets", "Surface Sets", "Volume Sets"};
    form.AddSetList(labels[kind], kVertexSets + kind, *std::as_const(project).Mesh().SetMap(kind), item.inputSets);
    return form.Finish();
}

// Laid out by hand instead of with OperationForm, because one choice here lists sets of four kinds
// and writes two fields of the item.
wxPanel* CoincidentVertices(wxWindow* parent, MeshItemMergeCoincidentVertices& item, ProjectData& project) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(panel, wxID_ANY, "Merge Distance"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(CreateParamTextField(panel, project, item.mergeDistance, ChangeOf(item)), 1, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, "Restrict To"), 0, wxALIGN_CENTER_VERTICAL);
    // What a row of the choice stands for. An ID alone would not do, since each kind has its own
    // set map and the same ID can occur in several.
    struct Entry {
        std::int8_t kind;
        std::int32_t id;
    };
    // Shared because the choice's handler still needs the list after this function has returned.
    auto entries = std::make_shared<std::vector<Entry>>();
    wxArrayString labels;
    // Row 0 means no restriction. It is marked by the ID -1; its kind plays no part in the search
    // below.
    entries->push_back({0, -1});
    labels.Add("All vertices");
    const char* words[4] = {"Vertex", "Line", "Surface", "Volume"};
    for (int kind = 0; kind < 4; ++kind)
        for (const auto& [id, set] : std::as_const(project).Mesh().SetMap(kind)->sets) {
            // Entry and label are added in the same step, so row i of the choice is always entry
            // i. Keep it so, or the handler stores the wrong set.
            entries->push_back({static_cast<std::int8_t>(kind), id});
            labels.Add(wxString(words[kind]) + ": " + wxString::FromUTF8(set.name));
        }
    auto* choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels, 0, wxDefaultValidator,
                                "choice");
    // Row 0 stays chosen when no entry matches.
    int selected = 0;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Entry& e = (*entries)[i];
        // The kind is compared only when a set is stored: line set 3 must not match vertex set 3,
        // whereas -1 matches row 0 whatever kind the item carries.
        if (e.id == item.restrictSet && (item.restrictSet < 0 || e.kind == item.restrictKind)) {
            selected = static_cast<int>(i);
            break;
        }
    }
    choice->SetSelection(selected);
    grid->Add(choice, 1, wxEXPAND);
    MeshItemMergeCoincidentVertices* target = &item;
    choice->Bind(wxEVT_CHOICE, [choice, entries, target](wxCommandEvent&) {
        const int i = choice->GetSelection();
        // GetSelection gives -1 when nothing is chosen, which must not become an index.
        if (i < 0 || i >= static_cast<int>(entries->size())) return;
        target->restrictKind = (*entries)[static_cast<std::size_t>(i)].kind;
        target->restrictSet = (*entries)[static_cast<std::size_t>(i)].id;
        if (target->onChanged) target->onChanged();
    });
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(box);
    panel->Layout();
    return panel;
}

// Joins two line sets. The flip check is stored in the item like any other field and leaves the
// chosen sets alone.
wxPanel* Loft(wxWindow* parent, MeshItemLoftSurface& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetChoice("Line Set A", kLineSets, std::as_const(project).Mesh().lineSets, item.lineSetA);
    form.AddSetChoice("Line Set B", kLineSets, std::as_const(project).Mesh().lineSets, item.lineSetB);
    form.AddInt("Rows", item.rows);
    form.AddCheck("Flip line set B", item.flipLineSetB);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    AddStartEndSurfaces(form, project, item.startSurface, item.endSurface);
    return form.Finish();
}

// Just three line sets and no divisions, distribution or ratio, unlike the other surface
// operations here.
wxPanel* Fan(wxWindow* parent, MeshItemFanSurface& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetChoice("Side A", kLineSets, std::as_const(project).Mesh().lineSets, item.sideA);
    form.AddSetChoice("Side B", kLineSets, std::as_const(project).Mesh().lineSets, item.sideB);
    form.AddSetChoice("Outer", kLineSets, std::as_const(project).Mesh().lineSets, item.outer);
    return form.Finish();
}

// Takes a sequence of line sets rather than a fixed pair as Loft does. An axis of "None (section)"
// leaves that end without a plane.
wxPanel* LineSweep(wxWindow* parent, MeshItemLineSweep& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetSequence("Sections", kLineSets, std::as_const(project).Mesh().lineSets, item.sectionLineSets);
    form.AddSplineType("Curve", item.curve);
    form.AddInt("Rows", item.rows);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    AddPlaneAxis(form, "Start Plane Axis", item.startPlaneAxis, "None (section)");
    form.AddDouble("Start Plane Value", item.startPlaneValue);
    AddPlaneAxis(form, "End Plane Axis", item.endPlaneAxis, "None (section)");
    form.AddDouble("End Plane Value", item.endPlaneValue);
    AddStartEndSurfaces(form, project, item.startSurface, item.endSurface);
    form.AddInt("Segment Index", item.segmentIndex);
    return form.Finish();
}

// The surface counterpart of LineSweep, with surface sets as sections and without planes, start
// and end surfaces or a segment index.
wxPanel* SurfaceSweep(wxWindow* parent, MeshItemSurfaceSweep& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetSequence("Sections", kSurfaceSets, std::as_const(project).Mesh().surfaceSets, item.sectionSurfaceSets);
    form.AddSplineType("Curve", item.curve);
    form.AddInt("Rows", item.rows);
    form.AddDistribution("Distribution", item.distribution);
    form.AddDouble("Ratio", item.ratio);
    return form.Finish();
}

// A template, because the two path sweeps share these field names but not the name of their
// section field. The caller therefore passes the section by reference, with the label, pick target
// and set map that belong to it.
template <typename Item>
wxPanel* SweepAlongPath(wxWindow* parent, Item& item, ProjectData& project, const wxString& sectionLabel,
                        int sectionTarget, const NamedSetMap& sectionSets, std::int32_t& section) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetChoice(sectionLabel, sectionTarget, sectionSets, section);
    form.AddSetChoice("Path Line Set", kLineSets, std::as_const(project).Mesh().lineSets, item.pathLineSet);
    form.AddCheck("Turn section with path", item.turnWithPath);
    form.AddCheck("Reverse path", item.reversePath);
    return form.Finish();
}

// The patch and the method are ordinary rows; the holes are a list in which each entry has
// settings of its own, so HoleListPicker takes over for them.
wxPanel* OpenHoles(wxWindow* parent, MeshItemOpenHoles& item, ProjectData& project) {
    OperationForm form(parent, project, ChangeOf(item));
    form.AddSetChoice("Surface Set", kSurfaceSets, std::as_const(project).Mesh().surfaceSets, item.patchSurfaceSet);
    // The stored method equals the row number. The names and these values go together one to one,
    // so a new method name needs a new value here, and the same holds for the pair {0, 1} below.
    std::vector<int> methods{0, 1, 2};
    wxArrayString methodNames;
    for (const char* name : kHoleMethodNames) methodNames.Add(name);
    form.AddChoice("Method", methodNames, methods, item.method);
    wxArrayString alongNames;
    for (const char* name : kHolesOpenedAlongNames) alongNames.Add(name);
    form.AddChoice("Opened Along", alongNames, {0, 1}, item.openedAlong);
    // The picker has to be made as a shared pointer, as its CreateControls calls shared_from_this.
    // Its event handlers then keep it alive after this local pointer is gone.
    auto picker = std::make_shared<HoleListPicker>(form.Panel(), std::as_const(project).Mesh().lineSets, item.holes, ChangeOf(item),
                                                   form.LimitOf(std::as_const(project).Mesh().lineSets));
    form.AddWideRow("Holes", picker->CreateControls());
    return form.Finish();
}

// Serves the deletion of the four element kinds and the clearing of face sets. The set ID is
// passed separately because the item classes name that field differently, and a null option means
// that the operation has no check box.
wxPanel* Deletion(wxWindow* parent, MeshItem& item, ProjectData& project, std::int32_t& setId, int kind,
                  bool* option) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    HoldMeshDocument(panel, project);
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(panel, wxID_ANY, kind == SetKind::Face ? "Clear" : "Delete"), 0,
              wxALIGN_CENTER_VERTICAL);
    // Indexed by the kind, 0 to 4, with faces last.
    const char* allTexts[5] = {"All vertices", "All line elements", "All surface elements", "All volume elements",
                               "All faces"};
    const NamedSetMap& sets = *std::as_const(project).Mesh().SetMap(kind);
    // Each kind of set has its own limit, stored at the kind's index.
    const int limit = project.setIdLimits[static_cast<std::size_t>(kind)];
    // The pick target follows from the kind: a face set, kind 4, gives 6 + 4 = 10. The text for
    // everything replaces the "None" entry other forms offer, so that a whole kind can be deleted.
    auto picker = std::make_shared<SetChoicePicker>(panel, static_cast<PickTarget>(kVertexSets + kind), sets, setId,
                                                    ChangeOf(item), nullptr, allTexts[kind], "Choose a set...", limit);
    grid->Add(picker->CreateControls(), 1, wxEXPAND);
    box->Add(grid, 0, wxEXPAND | wxALL, 8);
    if (option) {
        // The same flag means different things by kind. For vertices it extends the deletion
        // upwards to the elements built on them; for the other kinds it extends it downwards to
        // vertices left unused.
        const bool vertices = kind == SetKind::Vertex;
        auto* check = new wxCheckBox(panel, wxID_ANY,
                                     vertices ? "Delete upper level elements" : "Delete unused vertex elements");
        check->SetToolTip(vertices ? "Also delete line/surface/volume elements whose vertices all lie in the chosen "
                                     "set; without it, vertices used by elements are kept"
                                   : "Also sweep the whole mesh for vertices unused by anything, after deleting");
        check->SetValue(*option);
        // The pointer leads into the item, like the reference beside it, so both stay usable for
        // as long as the item exists.
        check->Bind(wxEVT_CHECKBOX, [check, option, &item](wxCommandEvent&) {
            *option = check->GetValue();
            if (item.onChanged) item.onChanged();
        });
        box->Add(check, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    }
    panel->SetSizer(box);
    panel->Layout();
    return panel;
}

// Codes 33 to 37 are the copying transforms. In BuildTransformForm 34 shares its fields with 30,
// 35 with 31, 36 with 18 and 37 with 32, while 33 has no fields beyond the set.
bool IsCopy(int typeCode) { return typeCode >= 33 && typeCode <= 37; }

// Fills the panel for the item's current set kind and calls itself again when the user picks
// another one, because the list of sets, the pick target and the "All vertices" entry depend on
// the kind. The panel must already have a sizer.
void BuildTransformForm(wxPanel* panel, MeshItemSetTransform& item, ProjectData& project) {
    // The kind is used below to choose a set map and a pick target, so a value outside 0 to 3 is
    // first replaced by the line kind. This changes the item without a call of onChanged.
    if (item.setKind < 0 || item.setKind > 3) item.setKind = SetKind::Line;
    // The kind these controls were made for. All fields share one change callback, and comparing
    // with this value tells a new set type from any other edit.
    const int builtKind = item.setKind;
    // The rebuild runs later, when the panel may be gone; the weak reference then turns null.
    wxWeakRef<wxPanel> host(panel);
    MeshItemSetTransform* target = &item;
    ProjectData* projectPtr = &project;
    OperationForm form(panel, project, [host, target, projectPtr, builtKind] {
        if (target->setKind != builtKind) {
            // The ID belongs to the old kind. Line set 4 and surface set 4 have nothing to do with
            // each other, so keeping it could select an unrelated set.
            target->setId = -1;
            if (host)
                host->CallAfter([host, target, projectPtr] {
                    // Runs after the callback has returned. Rebuilding at once would destroy the
                    // choice control while its own event is still being handled.
                    if (!host) return;
                    // The windows go first; Clear(false) then empties the sizer without trying to
                    // delete them again.
                    host->DestroyChildren();
                    host->GetSizer()->Clear(false);
                    // The new form captures the new kind as its builtKind, so the next change is
                    // measured against that.
                    BuildTransformForm(host, *target, *projectPtr);
                    RelayoutInScrolledArea(host);
                });
        }
        // Reported after the ID was reset, so a listener sees the new kind with no set and not
        // with the old ID.
        if (target->onChanged) target->onChanged();
    });
    form.AddChoice("Set Type", Labels({"Vertex Set", "Line Set", "Surface Set", "Volume Set"}), {0, 1, 2, 3},
                   item.setKind);
    const bool copy = IsCopy(item.typeCode);
    // The "All vertices" entry is offered only for vertex sets in a transform that is not a copy:
    // code 30 on vertices has it, code 34 does not.
    form.AddSetChoice("Set", kVertexSets + item.setKind, *std::as_const(project).Mesh().SetMap(item.setKind), item.setId, {},
                      item.setKind == SetKind::Vertex && !copy ? "All vertices" : "");
    // Each pair of codes is a transform and its copying form, which need the same fields.
    switch (item.typeCode) {
        case 30:
        case 34: form.AddVector("Translation", item.translation[0], item.translation[1], item.translation[2]); break;
        case 31:
        case 35:
            form.AddVector("Axis Point", item.axisPoint[0], item.axisPoint[1], item.axisPoint[2]);
            form.AddVector("Axis Direction", item.axisDirection[0], item.axisDirection[1], item.axisDirection[2]);
            form.AddDouble("Angle [deg]", item.angle);
            break;
        case 18:
        case 36:
            form.AddVector("Scale", item.scale[0], item.scale[1], item.scale[2]);
            form.AddVector("Origin", item.origin[0], item.origin[1], item.origin[2]);
            break;
        case 32:
        case 37:
            form.AddVector("Plane Point", item.planePoint[0], item.planePoint[1], item.planePoint[2]);
            form.AddVector("Plane Normal", item.planeNormal[0], item.planeNormal[1], item.planeNormal[2]);
            break;
        default: break;
    }
    // Only the translated and the rotated copy can be repeated; the scaled and the mirrored copy
    // have no count.
    if (item.typeCode == 34 || item.typeCode == 35) form.AddInt("Instances", item.instances);
    panel->GetSizer()->Add(form.Finish(), 1, wxEXPAND);
    panel->Layout();
}

// The outer panel stays the same through every rebuild, so the pointer the caller holds remains
// good while the form inside it is replaced.
wxPanel* Transform(wxWindow* parent, MeshItemSetTransform& item, ProjectData& project) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    panel->SetSizer(new wxBoxSizer(wxVERTICAL));
    BuildTransformForm(panel, item, project);
    return panel;
}

}  // namespace

// The first matching cast wins, so a class derived from another one tested here would have to be
// tested before it.
wxPanel* CreateGenerationPanel(wxWindow* parent, MeshItem& item, ProjectData& project) {
    const MeshData& mesh = std::as_const(project).Mesh();
    // A cast to the common base catches the whole family; Extrusion then tells its members apart.
    if (auto* e = dynamic_cast<MeshItemExtrusion*>(&item)) return Extrusion(parent, *e, project);
    if (auto* r = dynamic_cast<MeshItemRevolution*>(&item)) return Revolution(parent, *r, project);
    if (auto* l = dynamic_cast<MeshItemLineBetweenVertices*>(&item)) return LineBetween(parent, *l, project);
    if (auto* c = dynamic_cast<MeshItemLineCircle*>(&item)) return Circle(parent, *c, project);
    if (auto* s = dynamic_cast<MeshItemSpline*>(&item)) return Spline(parent, *s, project);
    if (auto* m = dynamic_cast<MeshItemMergeSets*>(&item)) return MergeSets(parent, *m, project);
    if (auto* v = dynamic_cast<MeshItemMergeCoincidentVertices*>(&item)) return CoincidentVertices(parent, *v, project);
    if (auto* lo = dynamic_cast<MeshItemLoftSurface*>(&item)) return Loft(parent, *lo, project);
    if (auto* f = dynamic_cast<MeshItemFanSurface*>(&item)) return Fan(parent, *f, project);
    if (auto* ls = dynamic_cast<MeshItemLineSweep*>(&item)) return LineSweep(parent, *ls, project);
    if (auto* ss = dynamic_cast<MeshItemSurfaceSweep*>(&item)) return SurfaceSweep(parent, *ss, project);
    if (auto* lp = dynamic_cast<MeshItemLineSweepAlongPath*>(&item))
        return SweepAlongPath(parent, *lp, project, "Section Line Set", kLineSets, mesh.lineSets, lp->sectionLineSet);
    if (auto* sp = dynamic_cast<MeshItemSurfaceSweepAlongPath*>(&item))
        return SweepAlongPath(parent, *sp, project, "Section Surface Set", kSurfaceSets, mesh.surfaceSets,
                              sp->sectionSurfaceSet);
    if (auto* h = dynamic_cast<MeshItemOpenHoles*>(&item)) return OpenHoles(parent, *h, project);
    // The item says which kind it deletes, so one branch covers all element deletions and passes
    // its option field along.
    if (auto* d = dynamic_cast<MeshItemDeleteElements*>(&item))
        return Deletion(parent, item, project, d->setId, d->SetKindDeleted(), &d->option);
    // Face sets have no option, hence the null pointer, which leaves out the check box.
    if (auto* df = dynamic_cast<MeshItemDeleteFaceSet*>(&item))
        return Deletion(parent, item, project, df->faceSet, SetKind::Face, nullptr);
    if (auto* t = dynamic_cast<MeshItemSetTransform*>(&item)) return Transform(parent, *t, project);
    return nullptr;
}

// ---- The hole list ------------------------------------------------------------------

HoleListPicker::HoleListPicker(wxWindow* parent, const NamedSetMap& lineSets, std::vector<HoleSpec>& holes,
                               std::function<void()> onChange, int limit)
    : parent_(parent), lineSets_(&lineSets), holes_(&holes), onChange_(std::move(onChange)), limit_(limit) {}

// Rows are numbered from 1: the third hole on a set named "rim" reads "3  rim". A hole without a
// curve, or whose set can no longer be found, shows the invitation to choose one.
wxString HoleListPicker::RowText(std::size_t i) const {
    wxString text = wxString::Format("%d  ", static_cast<int>(i + 1));
    const HoleSpec& hole = (*holes_)[i];
    const NamedSet* set = hole.curveLineSet >= 0 ? FindById(*lineSets_, hole.curveLineSet) : nullptr;
    return text + (set ? wxString::FromUTF8(set->name) : wxString("Choose a curve..."));
}

// To be called once, before any other method that touches the controls, since it creates the list,
// the remove button and the settings panel they use. The picker must be owned by a shared pointer
// by then.
wxSizer* HoleListPicker::CreateControls() {
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    list_ = new wxListBox(parent_, wxID_ANY, wxDefaultPosition, wxSize(-1, 84));
    row->Add(list_, 1, wxEXPAND | wxRIGHT, 4);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(parent_, wxID_ANY, "Add");
    remove_ = new wxButton(parent_, wxID_ANY, "Remove");
    buttons->Add(add, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(remove_, 0, wxEXPAND);
    row->Add(buttons, 0);
    box->Add(row, 0, wxEXPAND);
    // A panel of its own for the selected hole, so that BuildSettings can destroy its content
    // without touching the list and the buttons.
    settings_ = new wxPanel(parent_, wxID_ANY);
    settings_->SetSizer(new wxBoxSizer(wxVERTICAL));
    box->Add(settings_, 0, wxEXPAND | wxTOP, 6);

    // The handlers hold this shared pointer, so the picker lives as long as the controls that call
    // it.
    auto self = shared_from_this();
    list_->Bind(wxEVT_LISTBOX, [self](wxCommandEvent&) { self->Select(self->list_->GetSelection()); });
    add->Bind(wxEVT_BUTTON, [self](wxCommandEvent&) { self->AddHole(); });
    remove_->Bind(wxEVT_BUTTON, [self](wxCommandEvent&) {
        // Postponed until the click has been handled, because removing the last hole disables the
        // very button that was pressed.
        self->parent_->CallAfter([self] { self->RemoveSelected(); });
    });
    // Starts on the first hole, or on -1 when there is none. Fill and BuildSettings both read this
    // value, so it is set before them.
    selected_ = holes_->empty() ? -1 : 0;
    Fill();
    BuildSettings();
    return box;
}

// Rewrites all rows, as removing one hole changes the numbers of those after it. The callers bring
// selected_ into range first.
void HoleListPicker::Fill() {
    list_->Clear();
    for (std::size_t i = 0; i < holes_->size(); ++i) list_->Append(RowText(i));
    // Selecting from code sends no list event, so Select does not run and the callers build the
    // settings themselves.
    if (selected_ >= 0) list_->SetSelection(selected_);
    remove_->Enable(selected_ >= 0);
}

// The settings box changes its height with the selection, so the scrolled area around the parent
// has to be laid out again too.
void HoleListPicker::Relayout() {
    settings_->Layout();
    RelayoutInScrolledArea(parent_);
}

// Changes only what is shown, so onChange is not called. A click on the row already selected is
// ignored, which keeps its controls and any text being typed, and a row of -1 leaves the old
// selection.
void HoleListPicker::Select(int row) {
    if (row == selected_ || row < 0 || row >= static_cast<int>(holes_->size())) return;
    selected_ = row;
    BuildSettings();
    Relayout();
}

// Appends a hole with default values and selects it. Growing the vector can move its elements,
// which leaves the pointers held by the old settings controls stale; BuildSettings has to replace
// those controls before they are used again.
void HoleListPicker::AddHole() {
    holes_->push_back(HoleSpec{});
    selected_ = static_cast<int>(holes_->size()) - 1;
    Fill();
    BuildSettings();
    Relayout();
    // Called last, when the list, the selection and the controls agree again.
    if (onChange_) onChange_();
}

void HoleListPicker::RemoveSelected() {
    // The call comes postponed, so the selection is checked again here.
    if (selected_ < 0 || selected_ >= static_cast<int>(holes_->size())) return;
    holes_->erase(holes_->begin() + selected_);
    // The hole after the removed one moves up and becomes selected: with three holes, removing
    // index 1 keeps 1, while removing index 2 gives 1. Removing the only hole gives -1, which Fill
    // takes as nothing selected.
    selected_ = std::min(selected_, static_cast<int>(holes_->size()) - 1);
    Fill();
    BuildSettings();
    Relayout();
    if (onChange_) onChange_();
}

// Builds the controls of the selected hole from scratch. Has to run after each change of the
// selection and of the number of holes, since the controls are tied to one element of the vector.
void HoleListPicker::BuildSettings() {
    settings_->DestroyChildren();
    settings_->GetSizer()->Clear(false);
    // With no hole selected the panel simply stays empty.
    if (selected_ < 0 || selected_ >= static_cast<int>(holes_->size())) return;
    const std::size_t index = static_cast<std::size_t>(selected_);
    // Points into the vector, so it holds only until a hole is added or removed.
    HoleSpec* hole = &(*holes_)[index];
    auto* box = new wxStaticBoxSizer(wxVERTICAL, settings_, wxString::Format("Hole %d", selected_ + 1));
    wxWindow* in = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    auto self = shared_from_this();
    const std::function<void()> onChange = onChange_;

    grid->Add(new wxStaticText(in, wxID_ANY, "Curve"), 0, wxALIGN_CENTER_VERTICAL);
    auto curve = std::make_shared<SetChoicePicker>(
        in, PickTarget::LineSet, *lineSets_, hole->curveLineSet,
        [self, index, onChange] {
            // The list row shows the curve's name, so it is rewritten before the change is
            // reported. The index is checked first, because this callback goes by position and the
            // list may have become shorter.
            if (index < self->holes_->size()) self->list_->SetString(static_cast<unsigned>(index), self->RowText(index));
            if (onChange) onChange();
        },
        nullptr, std::string(), "Choose a curve...", limit_);
    grid->Add(curve->CreateControls(), 1, wxEXPAND);

    grid->Add(new wxStaticText(in, wxID_ANY, "Distribution"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString names;
    for (const char* name : kDistributionNames) names.Add(name);
    auto* distribution = new wxChoice(in, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    // A stored value outside the names leaves the choice blank instead of selecting a row that
    // does not exist.
    if (hole->distribution >= 0 && hole->distribution < static_cast<int>(names.size()))
        distribution->SetSelection(hole->distribution);
    distribution->Bind(wxEVT_CHOICE, [distribution, hole, onChange](wxCommandEvent&) {
        if (distribution->GetSelection() < 0) return;
        hole->distribution = distribution->GetSelection();
        if (onChange) onChange();
    });
    grid->Add(distribution, 1, wxEXPAND);

    grid->Add(new wxStaticText(in, wxID_ANY, "Ratio"), 0, wxALIGN_CENTER_VERTICAL);
    auto* ratio = new wxTextCtrl(in, wxID_ANY, wxString::FromUTF8(FormatGeneral(hole->ratio)), wxDefaultPosition,
                                 wxSize(60, -1), wxTE_PROCESS_ENTER);
    // Takes the text only when all of it is one finite number above zero: "1.5" is stored, while
    // "1.5x", "0" and an empty field leave the hole as it was. An unchanged value returns early,
    // so pressing Enter and then leaving the field reports one change, not two.
    const auto commitRatio = [ratio, hole, onChange] {
        const std::string text = ratio->GetValue().utf8_string();
        double v = 0.0;
        if (text.empty() || ReadCDouble(text, v) != text.size() || !std::isfinite(v) || v <= 0.0 || v == hole->ratio)
            return;
        hole->ratio = v;
        if (onChange) onChange();
    };
    ratio->Bind(wxEVT_TEXT_ENTER, [commitRatio](wxCommandEvent&) { commitRatio(); });
    ratio->Bind(wxEVT_KILL_FOCUS, [commitRatio](wxFocusEvent& event) {
        commitRatio();
        // Focus events have to be passed on, or the text control misses its own handling of losing
        // the focus.
        event.Skip();
    });
    grid->Add(ratio, 0);

    grid->Add(new wxStaticText(in, wxID_ANY, "Rows"), 0, wxALIGN_CENTER_VERTICAL);
    auto* rowsBox = new wxBoxSizer(wxHORIZONTAL);
    auto* given = new wxCheckBox(in, wxID_ANY, "Given:");
    given->SetToolTip(
        "Give the number of the grid's rows along the hole (structured method only); unchecked: the patch's rows "
        "that cross it");
    given->SetValue(hole->rowsGiven);
    auto* rows = new wxTextCtrl(in, wxID_ANY, wxString::Format("%d", hole->rows), wxDefaultPosition, wxSize(60, -1),
                                wxTE_PROCESS_ENTER);
    rowsBox->Add(given, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    rowsBox->Add(rows, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(rowsBox, 0);
    // An empty cell in the label column, which puts the check box below the other controls.
    grid->Add(0, 0);
    auto* coincident = new wxCheckBox(in, wxID_ANY, "Coincident nodes");
    coincident->SetToolTip(
        "The hole's nodes are its curve's own vertices, so the patch shares them with the curve's surface (a "
        "watertight joint; structured method only). The rows along the hole are then the curve's.");
    coincident->SetValue(hole->coincidentNodes);
    grid->Add(coincident, 0);
    // Coincident nodes take the row count from the curve, so both row controls are disabled then.
    // The hole's rowsGiven and rows are not cleared and apply again once the box is unchecked.
    const auto enable = [given, rows, hole] {
        given->Enable(!hole->coincidentNodes);
        rows->Enable(hole->rowsGiven && !hole->coincidentNodes);
    };
    // Run once by hand, since setting the check boxes from code sent no event.
    enable();
    given->Bind(wxEVT_CHECKBOX, [given, hole, enable, onChange](wxCommandEvent&) {
        hole->rowsGiven = given->GetValue();
        // The number field follows the hole's flag, so the flag is stored before the controls are
        // updated.
        enable();
        if (onChange) onChange();
    });
    coincident->Bind(wxEVT_CHECKBOX, [coincident, hole, enable, onChange](wxCommandEvent&) {
        hole->coincidentNodes = coincident->GetValue();
        enable();
        if (onChange) onChange();
    });
    // Needs a whole number of at least 2: "5" is stored, "1" and "abc" are ignored and the old
    // count stays. As with the ratio, an unchanged number is not reported again.
    const auto commitRows = [rows, hole, onChange] {
        std::int32_t v = 0;
        if (!ReadWholeInt32(rows->GetValue().utf8_string(), v) || v < 2 || v == hole->rows) return;
        hole->rows = v;
        if (onChange) onChange();
    };
    rows->Bind(wxEVT_TEXT_ENTER, [commitRows](wxCommandEvent&) { commitRows(); });
    // Leaving the field stores the number just as Enter does, so a typed value is not lost when
    // the user moves on.
    rows->Bind(wxEVT_KILL_FOCUS, [commitRows](wxFocusEvent& event) {
        commitRows();
        event.Skip();
    });
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    // Only the settings panel's own sizer is filled here; the callers follow with Relayout once
    // the panel is on screen.
    settings_->GetSizer()->Add(box, 0, wxEXPAND);
}

}  // namespace gui::forms
