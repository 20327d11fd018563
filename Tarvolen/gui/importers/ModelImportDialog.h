// The options dialog of the model imports (Nastran, Abaqus): a summary of
// what the file holds, a
// warning when its node or element IDs are already the project's, what to
// import, and the renumbering of nodes and elements from chosen starts. It
// changes neither the imported model nor the project; the command reads the
// choices after OK.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "importers/FemData.h"
#include "importers/ModelImport.h"

class ProjectData;

// Which import the dialog serves: its title and whether the summary counts
// face sets among the sets.
struct ModelImportKind {
    const char* title;
    bool countsFaceSets;
};
inline constexpr ModelImportKind kNastranImportKind{"Nastran Import Options", false};
inline constexpr ModelImportKind kAbaqusImportKind{"Abaqus Import Options", true};

// What differs between the model import commands: the dialog, the format's
// name in the log line and the progress title, the import name of a file
// without base name, the reader, the report of the read and the title of the
// box of a refused import.
struct ModelImportCommand {
    ModelImportKind kind;
    const char* format;  // "Nastran", "Abaqus"
    const char* importWord;
    const char* readingMessage;
    void (*read)(ImportMessages& messages, const std::string& path, FemData& model, const FemReadSwitches& switches,
                 const ImportProgress& progress);
    ImportReadReport (*report)(const ImportMessages& messages, bool cancelled);
    const char* errorBoxTitle;  // of the box that says why an import was refused
};

class ModelImportDialog : public wxDialog {
public:
    ModelImportDialog(wxWindow* parent, const ModelImportKind& kind, const FemData& data, const ProjectData& project);

    bool importNodes = true;
    bool importElements = true;
    bool importSets = true;
    bool importMaterials = true;
    bool importProperties = true;
    bool importStructures = true;
    bool importMpcs = true;
    bool importGravity = true;
    bool renumberNodes = false;
    int nodeStartId = 1;
    bool renumberElements = false;
    int elementStartId = 1;

    ModelImportChoices Choices() const;

    // The controls, for the window tests.
    wxCheckBox* RenumberNodesBox() const { return renumberNodesBox_; }
    wxCheckBox* RenumberElementsBox() const { return renumberElementsBox_; }
    wxTextCtrl* NodeStartField() const { return nodeStartField_; }
    wxTextCtrl* ElementStartField() const { return elementStartField_; }

private:
    wxCheckBox* renumberNodesBox_ = nullptr;
    wxCheckBox* renumberElementsBox_ = nullptr;
    wxTextCtrl* nodeStartField_ = nullptr;
    wxTextCtrl* elementStartField_ = nullptr;
};
