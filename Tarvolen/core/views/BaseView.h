// What every document view (the 3D view, the 2D chart, the table view) is
// besides a window: an object with a name and a kind that the project file
// stores inside its report page and rebuilds when the project is opened.
//
// A view record in the project file is the kind text, the name and the view's
// own tagged fields up to an end marker (ViewRecords.h). Field ids are the
// view kind's own, except 1001, the id of the task the view is bound to, which
// every kind shares. A view binds to a task by that id and to the task's
// results by their names; pointers are rebuilt after loading, never stored.
//
// A field is recognised by its id; its type byte must be the one the view
// writes (ExpectFieldType): a field of a known id but another type is damage,
// skipped by its type rather than misread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "projectfile/ProjectFileFormat.h"

class ProjectData;
class TasksItem;

enum class ViewType : std::int32_t {
    View3D = 0,
    View2D = 1,
    Table = 2,
};

// "V3D", "V2D", "TBL"; empty for any other value.
std::string_view ViewKindText(ViewType kind);
// The kind of a kind text; nothing for an unknown text.
std::optional<ViewType> ViewKindFromText(std::string_view text);

// The field id every view kind uses for its bound task.
inline constexpr std::uint16_t kBoundTaskFieldId = 1001;

class BaseView {
public:
    BaseView(std::string name, ViewType kind) : name_(std::move(name)), kind_(kind) {}
    virtual ~BaseView() = default;
    BaseView(const BaseView&) = delete;
    BaseView& operator=(const BaseView&) = delete;

    // Writes the view's own tagged fields (not the end marker).
    virtual void SaveFields(ProjectWriter& out) const = 0;
    // Reads the value of one field of the view's record, the reader positioned
    // at it; true when the id was the view's and the value was consumed, false
    // when nothing was read (the reader then skips the value by its type).
    virtual bool LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) = 0;
    // Called once after the record's last field.
    virtual void OnLoadFieldsComplete(ProjectData& project);

    // The view's title (UTF-8), as its log lines quote it.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    ViewType Kind() const { return kind_; }

private:
    std::string name_;
    const ViewType kind_;
};

// Whether a known field has the type the view writes it with. When it has not,
// the view's name, the field and both types are logged as a warning, the load
// counts one damaged block (the reading goes on after the value) and the
// result is false: the caller returns false so the value is skipped by its
// type.
bool ExpectFieldType(ProjectReader& in, const FieldHeader& header, std::uint8_t expected,
                     const std::string& viewName);

// The first task of the project whose id equals id, or an empty pointer.
std::shared_ptr<TasksItem> FindTaskById(const ProjectData& project, std::int32_t id);

// Writes field 1001 with the task's id when a task is given; nothing otherwise.
void WriteBoundTaskField(ProjectWriter& out, const TasksItem* task);

// Reads field 1001 (the reader at its value, its type checked): the task of
// the project with that id, or an empty pointer. A stored id of 0 or more that
// no task has is logged as "View '<name>' references unknown task id <id> -
// binding dropped."; a negative one binds nothing without a message. False
// when the value was not read (wrong type): the view keeps its binding.
bool ReadBoundTaskField(ProjectReader& in, const FieldHeader& header, const ProjectData& project,
                        const std::string& viewName, std::shared_ptr<TasksItem>& task);
