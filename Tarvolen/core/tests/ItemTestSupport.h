// Helpers of the item framework tests: capturing log lines, a mesh operation
// whose apply is given by the test, and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "base/Log.h"
#include "items/MeshItem.h"
#include "document/ProjectData.h"

namespace items_test {

// Lines written through a per-call log function object.
struct Lines {
    std::vector<std::string> lines;
    LogLine Sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    bool Has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    int CountStartingWith(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

// Captures the process-wide log while it lives.
class CapturedLog {
public:
    CapturedLog() {
        previous_ = SetLogSink([this](LogLevel, const std::string& line) { lines.push_back(line); });
    }
    ~CapturedLog() { SetLogSink(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines;

private:
    LogSink previous_;
};

// A mesh operation whose apply the test gives.
class ScriptedOperation final : public MeshItem, public MeshItemOutput {
public:
    using Body = std::function<void(ScriptedOperation&, ProjectData&, const LogLine&)>;
    ScriptedOperation(std::string name, Body body) : MeshItem(-100, std::move(name)), body_(std::move(body)) {}
    void Apply(ProjectData& project, const LogLine& log) override {
        ++runs;
        outputSets.clear();
        outputSetId = -1;
        if (body_) body_(*this, project, log);
    }
    int runs = 0;

private:
    Body body_;
};

// Makes an empty library set of a kind (SetKind::Vertex .. Face) named name
// and registers it; the set's id is returned and listed as an output of op.
inline std::int32_t MakeSet(MeshData& mesh, int kind, const std::string& name, MeshItem* op = nullptr) {
    std::int32_t id = -1;
    if (kind == SetKind::Face) {
        NamedSet set;
        set.name = name;
        set.setIndex = mesh.library->CreateFaceSet();
        id = mesh.faceSets.Add(std::move(set));
    } else {
        id = fixtures::AddSet(mesh, kind, name, {});
    }
    if (op) op->outputSets.push_back({id, kind});
    return id;
}

// Gives items made outside a list the ids a project would: 1, 2, 3, ... in
// the order asked. Returns the item.
struct Ids {
    std::int32_t next = 1;
    template <class Item>
    Item& operator()(Item& item) {
        item.id = next++;
        return item;
    }
};

// A project whose mesh has an empty library object.
inline void GiveLibrary(ProjectData& project) { project.Mesh() = fixtures::EmptyMesh(); }

}  // namespace items_test
