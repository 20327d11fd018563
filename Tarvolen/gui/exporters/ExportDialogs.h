// The options dialogs of the Nastran and Abaqus exports: what to export (a
// custom selection of structures, constraints, loads and sets, everything one
// analysis task uses, or the aerodynamic pressure of one task alone) and the
// output requests. Each fills its exporter's options record when Export is
// pressed.
#pragma once

#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "exporters/AbaqusExporter.h"
#include "exporters/NastranExporter.h"

class ProjectData;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxPanel;
class wxRadioBox;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;

// A titled check list and the ids behind its rows.
struct ExportCheckList {
    wxCheckListBox* list = nullptr;
    std::vector<std::pair<int, int>> rows;  // (kind, id); kind 0 unless the list mixes kinds

    // The ids of the checked rows of a kind, in row order.
    std::vector<int> Checked(int kind = 0) const;
};

// What both dialogs share: the content choice, the task row and its
// information label.
class ExportDialogBase : public wxDialog {
public:
    // Content choices of the radio box.
    enum Content { CustomModel = 0, SpecificTask = 1, AeroPressure = 2 };

    wxRadioBox* ContentBox() const { return content_; }
    wxChoice* TaskChoice() const { return task_; }
    wxStaticText* Information() const { return info_; }
    // The task index of the chosen row; -1 for "(none)" or no row.
    int ChosenTaskIndex() const;
    // What Export does: fills the options from the controls.
    virtual void FillOptions() = 0;

    // Kinds of the rows of the structures list.
    enum StructureKind { ShellKind = 0, SolidKind = 1, BeamKind = 2 };

protected:
    ExportDialogBase(wxWindow* parent, const ProjectData& project, const wxString& title, const wxSize& size);
    // Builds the content radio box, the task row and the information label.
    void AddContentControls(wxSizer* sizer);
    // A titled check list of the given rows; takes the rows and leaves both vectors empty for the next list.
    ExportCheckList AddCheckList(wxWindow* parent, wxSizer* sizer, const wxString& title,
                                 std::vector<std::pair<int, int>>& rows, std::vector<wxString>& names, bool checked);
    // The lists of structures, constraints, multi-point constraints, forces, pressures and gravity loads, in a
    // grid of two rows.
    void AddModelLists(wxWindow* parent, wxSizer* sizer, bool checked);
    // The Export and Cancel row; Export fills the options and ends the dialog.
    void AddButtons(wxSizer* sizer);
    void RefillTasks();
    void UpdateInformation();
    virtual void UpdateVisibility() = 0;
    // The requests a task type allows (stresses and forces of static tasks).
    virtual void EnableRequests(int taskType) = 0;

    const ProjectData& project_;
    wxRadioBox* content_ = nullptr;
    wxChoice* task_ = nullptr;
    wxStaticText* info_ = nullptr;
    wxSizer* taskRow_ = nullptr;
    std::vector<int> taskIndices_;
    ExportCheckList vertexSets_, surfaceSets_, volumeSets_, structures_, constraints_, mpcs_, forces_, pressures_,
        gravity_;
};

class NastranExportDialog : public ExportDialogBase {
public:
    NastranExportDialog(wxWindow* parent, const ProjectData& project);
    const NastranExportOptions& GetOptions() const { return options_; }

    wxRadioBox* FieldFormatBox() const { return fieldFormat_; }
    wxSpinCtrl* LoadSid() const { return loadSid_; }
    wxPanel* OutputPanel() const { return outputPanel_; }
    wxPanel* SelectionPanel() const { return selectionPanel_; }
    wxCheckListBox* StructureList() const { return structures_.list; }
    wxCheckBox* Stresses() const { return stresses_; }
    void FillOptions() override;

private:
    void UpdateVisibility() override;
    void EnableRequests(int taskType) override;

    NastranExportOptions options_;
    wxRadioBox* fieldFormat_ = nullptr;
    wxRadioBox* solver_ = nullptr;
    wxSpinCtrl* loadSid_ = nullptr;
    wxSizer* sidRow_ = nullptr;
    wxPanel* outputPanel_ = nullptr;
    wxPanel* selectionPanel_ = nullptr;
    wxCheckBox *displacements_ = nullptr, *stresses_ = nullptr, *elementForces_ = nullptr, *spcForces_ = nullptr,
               *strainEnergy_ = nullptr, *f06_ = nullptr, *op2_ = nullptr, *h5_ = nullptr;
};

class AbaqusExportDialog : public ExportDialogBase {
public:
    AbaqusExportDialog(wxWindow* parent, const ProjectData& project);
    const AbaqusExportOptions& GetOptions() const { return options_; }

    wxPanel* OutputPanel() const { return outputPanel_; }
    wxPanel* ListsPanel() const { return listsPanel_; }
    wxCheckListBox* StructureList() const { return structures_.list; }
    wxCheckListBox* ConstraintList() const { return constraints_.list; }
    void FillOptions() override;

private:
    void UpdateVisibility() override;
    void EnableRequests(int taskType) override;

    AbaqusExportOptions options_;
    wxPanel* outputPanel_ = nullptr;
    wxPanel* listsPanel_ = nullptr;
    wxCheckBox *u_ = nullptr, *s_ = nullptr, *rf_ = nullptr, *sf_ = nullptr, *ener_ = nullptr;
    ExportCheckList faceSets_;
};
