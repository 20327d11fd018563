/*
 * Gives access by kind number to the project's definition maps and manages the lifetime of its
 * mesh. The mesh lives in a holder with a count of readers: shares raise the count, and the
 * methods that edit, replace or clear the mesh swap in another holder while it is not 0. Shares
 * own their holder, so an old mesh lives until its last share is gone.
 */
#include "document/ProjectData.h"

#include <utility>

namespace {

// Calls f with the definition map of a kind; false for a kind that names none.
template <class Project, class F>
bool WithDefinitionMap(Project& p, int kind, F&& f) {
    switch (kind) {
        case DefinitionKind::Material: f(p.materials); return true;
        case DefinitionKind::ShellProperty: f(p.shellProperties); return true;
        case DefinitionKind::SolidProperty: f(p.solidProperties); return true;
        case DefinitionKind::ShellStructure: f(p.shellStructures); return true;
        case DefinitionKind::SolidStructure: f(p.solidStructures); return true;
        case DefinitionKind::Constraint: f(p.constraints); return true;
        case DefinitionKind::Force: f(p.forces); return true;
        case DefinitionKind::Pressure: f(p.pressures); return true;
        case DefinitionKind::Gravity: f(p.gravityLoads); return true;
        case DefinitionKind::Boundary: f(p.boundaries); return true;
        case DefinitionKind::Mpc: f(p.mpcs); return true;
        case DefinitionKind::BeamProperty: f(p.beamProperties); return true;
        case DefinitionKind::BeamStructure: f(p.beamStructures); return true;
        default: return false;
    }
}

}  // namespace

bool ProjectData::HasItem(int kind, std::int32_t id) const {
    bool found = false;
    WithDefinitionMap(*this, kind, [&](const auto& map) { found = map.items.count(id) != 0; });
    return found;
}

std::int32_t ProjectData::DefinitionNextId(int kind) const {
    std::int32_t next = 0;
    WithDefinitionMap(*this, kind, [&](const auto& map) { next = map.nextId; });
    return next;
}

bool ProjectData::RemoveDefinition(int kind, std::int32_t id) {
    bool erased = false;
    WithDefinitionMap(*this, kind, [&](auto& map) { erased = map.items.erase(id) != 0; });
    return erased;
}

std::int32_t ProjectData::AddParameter(Parameter&& parameter, std::string* error) {
    const std::int32_t id = TakeNextId(nextParameterId);
    // A negative id means none is left; the parameter has not been moved from yet, so its name can
    // still go into the message.
    if (id < 0) {
        if (error) *error = IdExhaustedMessage("parameter '" + parameter.name + "'", nextParameterId);
        return -1;
    }
    parameters.insert_or_assign(id, std::move(parameter));
    return id;
}

void ProjectData::AddModelListener(ModelListener listener) {
    std::lock_guard lock(listenerMutex_);
    listeners_.push_back(std::move(listener));
}

void ProjectData::ClearDefinitions() {
    for (int kind = 0; kind < DefinitionKind::Count; ++kind)
        WithDefinitionMap(*this, kind, [](auto& map) { map.Clear(); });
}

// While a share is out, the holder is replaced by a clone and the share keeps the old one. A
// reference obtained before that still names the old mesh, so call this again after sharing.
MeshData& ProjectData::Mesh() {
    // The acquire load pairs with the release in a share's deleter: once the
    // count reads 0, everything the workers read happened before what the
    // caller is about to write.
    if (mesh_->readers.load(std::memory_order_acquire) != 0)
        mesh_ = std::make_shared<MeshHolder>(mesh_->mesh.Clone());
    return mesh_->mesh;
}

// No clone is needed here even with readers, since the whole content is exchanged.
void ProjectData::ReplaceMesh(MeshData&& mesh) {
    if (mesh_->readers.load(std::memory_order_acquire) != 0)
        mesh_ = std::make_shared<MeshHolder>(std::move(mesh));
    else
        mesh_->mesh = std::move(mesh);
}

void ProjectData::ClearMesh() {
    if (mesh_->readers.load(std::memory_order_acquire) == 0) {
        mesh_->mesh.Clear();
        return;
    }
    MeshData fresh;
    // The emptied project gets a library object only if the old mesh had one.
    if (mesh_->mesh.library) {
        fresh.library.reset(Lattisor::CreateLattisor());
        if (!fresh.library) {
            // No new library object to be had: fall back to an emptied copy.
            fresh = mesh_->mesh.Clone();
            fresh.Clear();
        }
    }
    mesh_ = std::make_shared<MeshHolder>(std::move(fresh));
}

// Shares ownership without raising readers, so a later Mesh() call may write in place under this
// view.
std::shared_ptr<const MeshData> ProjectData::ViewMesh() const {
    return std::shared_ptr<const MeshData>(mesh_, &mesh_->mesh);
}

std::shared_ptr<void> ProjectData::SetMeshAside(MeshData&& mesh) {
    // Built before the exchange, so a failed allocation leaves mesh_ as it was.
    auto standIn = std::make_shared<MeshHolder>(std::move(mesh));
    return std::exchange(mesh_, std::move(standIn));
}

MeshData ProjectData::PutMeshBack(std::shared_ptr<void> aside) noexcept {
    MeshData made = std::move(mesh_->mesh);
    // The cast from void is unchecked, so aside has to be a handle that SetMeshAside returned.
    mesh_ = std::static_pointer_cast<MeshHolder>(std::move(aside));
    return made;
}

std::shared_ptr<const MeshData> ProjectData::ShareMesh() {
    std::shared_ptr<MeshHolder> holder = mesh_;
    holder->readers.fetch_add(1, std::memory_order_relaxed);
    // Taken before the lambda moves holder away, which leaves the local pointer empty.
    const MeshData* document = &holder->mesh;
    return std::shared_ptr<const MeshData>(document, [holder = std::move(holder)](const MeshData*) {
        holder->readers.fetch_sub(1, std::memory_order_release);
    });
}

void ProjectData::Clear() {
    // Tasks are stopped and joined first, so none is still running when the mesh and definitions
    // go.
    for (const auto& task : tasks)
        if (task) task->StopAndJoin();
    ClearMesh();
    ClearDefinitions();
    parameters.clear();
    nextParameterId = 0;
    nextMeshOperationId = 1;
    nextModelItemId = 1;
    tasks.clear();
}
