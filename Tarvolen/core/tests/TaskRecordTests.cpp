// The task records of the project file for every task type the type table
// registers: each setting the writer stores is read back, shown by changing
// the stored value field by field and checking that the task writes the
// changed value out again. A new task type joins by its row in the table.
#include <gtest/gtest.h>

#include <cstring>

#include "ProjectFileSupport.h"
#include "document/ProjectData.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFileFormat.h"
#include "projectfile/TaskFile.h"
#include "tasks/TasksItem.h"

namespace {

using pft::Bytes;

Bytes SavedTask(const std::shared_ptr<TasksItem>& task) {
    ProjectData project;
    project.tasks.push_back(task);
    return pft::Written([&](ProjectWriter& out) { SaveTaskRecords(out, project, false); });
}

// The bytes a project reading these bytes writes back; its tasks in tasks.
Bytes Resaved(const Bytes& bytes, std::vector<std::shared_ptr<TasksItem>>* tasks = nullptr) {
    std::unique_ptr<ProjectData> project = pft::NewProject();
    pft::BytesInput in(bytes);
    LoadTaskRecords(*in, *project, nullptr);
    if (tasks) *tasks = project->tasks;
    return pft::Written([&](ProjectWriter& out) { SaveTaskRecords(out, *project, false); });
}

std::uint32_t Uint32At(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A scalar field of the record: its id, type and where its value starts.
struct ScalarField {
    std::uint16_t id;
    std::uint8_t type;
    std::size_t at;
};

// The scalar fields of the single task record in a TASK payload.
std::vector<ScalarField> ScalarFields(const Bytes& b) {
    std::size_t at = 4;                   // the task count
    at += 4 + Uint32At(b, at);            // type code
    at += 4;                              // id
    at += 4 + Uint32At(b, at);            // name
    std::vector<ScalarField> fields;
    while (at + 3 <= b.size()) {
        std::uint16_t id = 0;
        std::memcpy(&id, b.data() + at, 2);
        const std::uint8_t type = b[at + 2];
        at += 3;
        if (type == FieldType::End) break;
        switch (type) {
            case FieldType::Int:
            case FieldType::Float: fields.push_back({id, type, at}); at += 4; break;
            case FieldType::Byte: fields.push_back({id, type, at}); at += 1; break;
            case FieldType::Double: fields.push_back({id, type, at}); at += 8; break;
            default: at += 4 + Uint32At(b, at); break;
        }
    }
    EXPECT_EQ(at, b.size()) << "the record ends with the payload";
    return fields;
}

// The value of a field changed to another valid one of its type.
Bytes Changed(Bytes b, const ScalarField& f) {
    switch (f.type) {
        case FieldType::Byte: b[f.at] = b[f.at] ? 0 : 1; break;
        case FieldType::Int: {
            std::int32_t v = 0;
            std::memcpy(&v, b.data() + f.at, 4);
            v = v > 0 ? v + 1 : 1;
            std::memcpy(b.data() + f.at, &v, 4);
            break;
        }
        case FieldType::Float: {
            float v = 0;
            std::memcpy(&v, b.data() + f.at, 4);
            v += 0.5f;
            std::memcpy(b.data() + f.at, &v, 4);
            break;
        }
        case FieldType::Double: {
            double v = 0;
            std::memcpy(&v, b.data() + f.at, 8);
            v += 0.25;
            std::memcpy(b.data() + f.at, &v, 8);
            break;
        }
    }
    return b;
}

TEST(TaskRecords, EverySettingOfEveryTaskTypeComesBackFromTheProjectFile) {
    int types = 0;
    for (const TaskType& type : TaskTypes()) {
        if (!type.factory) continue;
        ++types;
        SCOPED_TRACE(type.namePrefix);
        const std::shared_ptr<TasksItem> task = type.factory("Task é", 5);
        ASSERT_NE(task, nullptr);
        const Bytes saved = SavedTask(task);
        std::vector<std::shared_ptr<TasksItem>> loaded;
        EXPECT_EQ(Resaved(saved, &loaded), saved);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->typeCode, type.typeCode);
        EXPECT_EQ(loaded[0]->name, "Task é");
        EXPECT_EQ(loaded[0]->id, 5);
        // Saved without results, the task needs a run.
        EXPECT_TRUE(loaded[0]->outOfDate);
        const std::vector<ScalarField> fields = ScalarFields(saved);
        EXPECT_GT(fields.size(), 20u);
        std::string lost;
        for (const ScalarField& field : fields) {
            // Field 302 is stored true whenever the results are left out.
            if (field.id == 302) continue;
            const Bytes changed = Changed(saved, field);
            if (Resaved(changed) != changed) lost += " " + std::to_string(field.id);
        }
        EXPECT_EQ(lost, "") << "fields whose changed value did not come back";
    }
    EXPECT_GE(types, 6);
}

}  // namespace
