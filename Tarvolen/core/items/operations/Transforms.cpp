// The nine set transforms: translating, rotating, scaling and mirroring a set
// in place, and copying a set (with its sub-entities), alone or followed by a
// transform of the copy, repeated as instances for translations and rotations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {

// More instances than this would only exhaust memory copy by copy. Fuzzing
// builds look for crashes, not for the time many legitimate copies take.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr std::int32_t kMostInstances = 50;
#else
constexpr std::int32_t kMostInstances = 100000;
#endif

// Codes 33 to 37 make a copy first. Codes 34 to 37 also match one of the transform tests below,
// while 33 matches none and is a plain copy.
bool IsCopy(std::int32_t code) { return code >= 33 && code <= 37; }
// Each transform test pairs the code that works in place with the code that transforms a copy, so
// the branches in Apply serve both.
bool IsScaling(std::int32_t code) { return code == 18 || code == 36; }
bool IsTranslation(std::int32_t code) { return code == 30 || code == 34; }
bool IsRotation(std::int32_t code) { return code == 31 || code == 35; }
bool IsMirror(std::int32_t code) { return code == 32 || code == 37; }

// A sub-entity of the chosen set: another set its operation made with it.
struct SubEntity {
    std::string name;
    std::int32_t kind;
    // The library index of the set. In Apply, subs keeps the indices of the originals, while each
    // instance's own list gets the indices of the copies.
    std::int32_t index;
};

std::vector<std::int32_t> AllIndices(int count) {
    // A negative count is treated as zero and gives an empty list.
    std::vector<std::int32_t> indices(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::int32_t>(i);
    return indices;
}

// Removes every element appended since counts (copies of a failed run), and
// their IDs: the mesh holds what it held before the run began.
void RollBack(MeshData& mesh, const ElementCounts& counts) {
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts now = mesh.CountElements();
    // Elements are appended at the end, so the new ones run from the old count up to the current
    // one: counts of 8 before and 12 now give indices 8 to 11.
    auto appended = [&](int kind) {
        std::vector<std::int32_t> indices;
        for (std::int32_t i = counts[kind]; i < now[kind]; ++i) indices.push_back(i);
        return indices;
    };
    // Volumes go first and vertices last, so that elements are removed before the vertices they
    // are built on.
    std::vector<std::int32_t> v = appended(3);
    if (!v.empty()) library.DeleteVolumeElementsByIndex(v.data(), static_cast<int>(v.size()));
    v = appended(2);
    if (!v.empty()) library.DeleteSurfaceElementsByIndex(v.data(), static_cast<int>(v.size()));
    v = appended(1);
    if (!v.empty()) library.DeleteLineElementsByIndex(v.data(), static_cast<int>(v.size()));
    v = appended(0);
    if (!v.empty()) library.DeleteVertexElementsByIndex(v.data(), static_cast<int>(v.size()));
    std::vector<std::int32_t>* lists[4] = {&mesh.vertexIds, &mesh.lineIds, &mesh.surfaceIds, &mesh.volumeIds};
    // The counts are read again after the deletions. An ID list is cut when it is longer than what
    // is left, which happens if the run failed after IDs had been assigned; a run that failed
    // earlier has nothing to cut.
    const ElementCounts left = mesh.CountElements();
    for (int kind = 0; kind < 4; ++kind)
        if (lists[kind]->size() > static_cast<std::size_t>(left[kind]))
            lists[kind]->resize(static_cast<std::size_t>(left[kind]));
    mesh.RebuildIdIndex();
}

// Positions of the listed vertices, x, y, z each.
std::vector<double> Positions(const Lattisor::ILattisor& library, const std::vector<std::int32_t>& vertices) {
    std::vector<double> xyz;
    const double* all = library.GetVertexElementsDefinition();
    const int count = library.GetNumberOfVertexElements();
    if (!all) return xyz;
    xyz.reserve(vertices.size() * 3);
    for (std::int32_t v : vertices) {
        // Indices outside the vertex list are skipped, so the result can be shorter than three
        // values per entry. Apply compares the sizes to notice this.
        if (v < 0 || v >= count) continue;
        xyz.insert(xyz.end(), all + 3 * static_cast<std::size_t>(v), all + 3 * static_cast<std::size_t>(v) + 3);
    }
    return xyz;
}

// The edges of a line or surface set between vertices of the main list, as
// pairs of positions in that list, each once in the order first met.
std::vector<std::int32_t> PreviewEdges(const Lattisor::ILattisor& library, std::int32_t kind, std::int32_t setIndex,
                                       const std::vector<std::int32_t>& vertices) {
    std::vector<std::int32_t> edges;
    if (kind != SetKind::Line && kind != SetKind::Surface) return edges;
    std::unordered_map<std::int32_t, std::int32_t> position;
    // For a vertex listed twice, emplace keeps the first position, so edges refer to its first
    // appearance.
    for (std::size_t i = 0; i < vertices.size(); ++i) position.emplace(vertices[i], static_cast<std::int32_t>(i));
    std::unordered_map<std::uint64_t, bool> seen;
    auto add = [&](std::int32_t a, std::int32_t b) {
        auto pa = position.find(a), pb = position.find(b);
        // An edge is dropped if either of its vertices is not in the list, as it would have no
        // position to refer to.
        if (pa == position.end() || pb == position.end()) return;
        // Ordering the two positions makes an edge look the same from both sides, so the edge
        // shared by two neighbouring surfaces is stored once.
        const std::uint32_t lo = static_cast<std::uint32_t>(std::min(pa->second, pb->second));
        const std::uint32_t hi = static_cast<std::uint32_t>(std::max(pa->second, pb->second));
        // The smaller position fills the upper 32 bits of the key and the larger one the lower 32,
        // so different pairs cannot collide: positions 3 and 1 give the key 0x100000003.
        if (!seen.emplace((std::uint64_t{lo} << 32) | hi, true).second) return;
        edges.push_back(static_cast<std::int32_t>(lo));
        edges.push_back(static_cast<std::int32_t>(hi));
    };
    const bool line = kind == SetKind::Line;
    const int n = line ? library.GetNumberOfLineElementsInSet(setIndex) : library.GetNumberOfSurfaceElementsInSet(setIndex);
    const int* members = line ? library.GetLineElementSetElements(setIndex) : library.GetSurfaceElementSetElements(setIndex);
    // The members pointer is tested in the loop condition, so a null list gives no edges.
    for (int i = 0; members && i < n; ++i) {
        if (line) {
            if (const int* def = library.GetLineElementDefinition(members[i])) add(def[0], def[1]);
            continue;
        }
        const int* def = library.GetSurfaceElementDefinition(members[i]);
        if (!def) continue;
        const int corners =
            library.GetSurfaceElementType(members[i]) == static_cast<int>(Lattisor::SurfaceElementType::Quad) ? 4 : 3;
        // The remainder closes the outline: for a quad, the last step joins corner 3 to corner 0.
        for (int j = 0; j < corners; ++j) add(def[j], def[(j + 1) % corners]);
    }
    return edges;
}

// Any kind other than vertex, line or surface falls through to the volume sets.
std::vector<std::int32_t> Companions(const NamedSet& set, std::int32_t kind) {
    switch (kind) {
    case SetKind::Vertex: return set.companionVertexSets;
    case SetKind::Line: return set.companionLineSets;
    case SetKind::Surface: return set.companionSurfaceSets;
    default: return set.companionVolumeSets;
    }
}

}  // namespace

void MeshItemSetTransform::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    // The preview and the bounds describe one run. They are cleared before the first possible
    // return, so that edit handles are not built from an earlier state.
    preview = {};
    boundsKnown = false;
    for (int c = 0; c < 3; ++c) centroid[c] = extents[c] = 0.0;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;

    const std::int32_t kind = EffectiveSetKind();
    const std::string kindText = SetKindLabel(kind);
    const bool copy = IsCopy(typeCode);
    const NamedSet* chosen = FindById(*mesh.SetMap(kind), setId);
    // With no set chosen, a vertex transform in place applies to the whole mesh. A copy always
    // needs a chosen set, and an ID that is not negative but matches no set is an error rather
    // than a request for all vertices.
    const bool allVertices = !chosen && kind == SetKind::Vertex && setId < 0 && !copy;
    if (!chosen && !allVertices) {
        if (log) log("ERROR: No " + kindText + " selected");
        return;
    }
    std::int32_t instanceCount = 1;
    // Instances count for copies that are translated or rotated. All other codes run the loop
    // below once, whatever the instances parameter holds.
    if (typeCode == 34 || typeCode == 35) {
        instanceCount = instances.value;
        if (instanceCount < 1) {
            if (log) log("ERROR: Instances must be at least 1");
            return;
        }
        if (instanceCount > kMostInstances) {
            if (log) log("ERROR: Instances must be at most " + std::to_string(kMostInstances));
            return;
        }
    }
    // The name and index are copied out here, so the steps that later add sets to the mesh do not
    // depend on this pointer.
    const std::string chosenName = chosen ? chosen->name : std::string();
    const std::int32_t chosenIndex = chosen ? chosen->setIndex : -1;
    std::vector<SubEntity> subs;
    // A transform in place always takes the sub-entities along, so that they stay with their set;
    // for a copy the user decides. Companion IDs that match no library set are left out.
    if (chosen && (!copy || copySubEntities)) {
        for (std::int32_t k = SetKind::Vertex; k <= SetKind::Volume; ++k)
            for (std::int32_t id : Companions(*chosen, k))
                if (const NamedSet* sub = ops::FindLibrarySet(*mesh.SetMap(k), id))
                    subs.push_back({sub->name, k, sub->setIndex});
    }

    // These counts mark the state before the first copy. They serve both to roll back a failed run
    // and to assign IDs to all copies at the end.
    const ElementCounts start = mesh.CountElements();
    bool copied = false;
    // The library's text is read before RollBack makes further library calls. A transform in place
    // has made no copies, so nothing is rolled back for it.
    auto fail = [&](const std::string& line) {
        if (log) log(line + ops::LibraryText(library));
        if (copied) RollBack(mesh, start);  // a failed run leaves no copies behind
    };
    std::vector<std::int32_t> instanceSets;
    std::vector<std::vector<std::int32_t>> subInstanceSets(subs.size());
    std::int64_t vertexCount = 0;
    // Each instance is copied from the original set, not from the previous instance, and is then
    // moved by instance times the step. A translation of 10 with three instances puts the copies
    // at 10, 20 and 30.
    for (std::int32_t instance = 1; instance <= instanceCount; ++instance) {
        std::int32_t main = chosenIndex;
        std::vector<SubEntity> current = subs;
        if (copy) {
            std::vector<std::int32_t> lists[4];
            std::int32_t setsBefore[4];
            // The counts are read again for every instance, because the previous copy has already
            // added its sets.
            for (std::int32_t k = 0; k < 4; ++k) setsBefore[k] = ops::SetCount(library, k);
            // The chosen set goes first in the list of its kind and the sub-entities follow in the
            // order of subs. The indices of the copies are worked out from this order below.
            lists[kind].push_back(chosenIndex);
            for (const SubEntity& sub : subs) lists[sub.kind].push_back(sub.index);
            if (library.CopyElementSets(static_cast<int>(lists[0].size()), lists[0].data(),
                                        static_cast<int>(lists[1].size()), lists[1].data(),
                                        static_cast<int>(lists[2].size()), lists[2].data(),
                                        static_cast<int>(lists[3].size()), lists[3].data()) != 0) {
                fail("ERROR: Copy failed: ");
                return;
            }
            copied = true;
            std::int32_t next[4] = {setsBefore[0], setsBefore[1], setsBefore[2], setsBefore[3]};
            main = next[kind]++;
            for (SubEntity& sub : current) sub.index = next[sub.kind]++;
        }
        const std::vector<std::int32_t> mainVertices =
            allVertices ? AllIndices(library.GetNumberOfVertexElements()) : ops::SetVertices(library, kind, main);
        // The sub-entities' vertices are added to the list that gets transformed, while
        // mainVertices stays separate for the bounds, the preview and the vertex count.
        std::vector<std::int32_t> moved = mainVertices;
        for (const SubEntity& sub : current) {
            const std::vector<std::int32_t> v = ops::SetVertices(library, sub.kind, sub.index);
            moved.insert(moved.end(), v.begin(), v.end());
        }
        // The bounds are measured once, before the transform. At this point a first copy still
        // lies on its original, so the values describe the set where it started.
        if (instance == 1 && !mainVertices.empty()) {
            const std::vector<double> xyz = Positions(library, mainVertices);
            // If Positions had to skip a vertex, the bounds are incomplete and stay unknown, and
            // the handles that depend on them are not shown.
            boundsKnown = xyz.size() == mainVertices.size() * 3;
            if (boundsKnown) {
                const double n = static_cast<double>(mainVertices.size());
                const double o[3] = {origin[0].value, origin[1].value, origin[2].value};
                for (std::size_t i = 0; i < xyz.size(); ++i) {
                    const int c = static_cast<int>(i % 3);
                    centroid[c] += xyz[i] / n;
                    const double offset = xyz[i] - o[c];
                    // For each axis this keeps the offset from the origin with the largest size,
                    // sign included: x values from -4 to 3 around an origin of 0 give -4. The
                    // scale handles take their direction from that sign.
                    if (std::fabs(offset) > std::fabs(extents[c])) extents[c] = offset;
                }
            }
        }
        // This has to be read before the vertices move; preview.after is read from the same
        // vertices once the transform has succeeded.
        if (!copy) preview.before = Positions(library, mainVertices);

        // A plain copy enters none of the branches below, so its result stays 0 and counts as
        // success.
        int result = 0;
        const int count = static_cast<int>(moved.size());
        if (IsScaling(typeCode)) {
            result = library.ScaleVertexElements(scale[0].value, scale[1].value, scale[2].value, origin[0].value,
                                                 origin[1].value, origin[2].value, moved.data(), count);
        } else if (IsTranslation(typeCode)) {
            result = library.TranslateVertexElements(instance * translation[0].value, instance * translation[1].value,
                                                     instance * translation[2].value, moved.data(), count);
        } else if (IsRotation(typeCode)) {
            // The angle grows with the instance number in the same way as the translation: 30
            // gives 30, 60 and 90.
            result = library.RotateVertexElements(axisPoint[0].value, axisPoint[1].value, axisPoint[2].value,
                                                  axisDirection[0].value, axisDirection[1].value,
                                                  axisDirection[2].value, instance * angle.value, moved.data(), count);
        } else if (IsMirror(typeCode)) {
            const double p[3] = {planePoint[0].value, planePoint[1].value, planePoint[2].value};
            const double n[3] = {planeNormal[0].value, planeNormal[1].value, planeNormal[2].value};
            std::vector<std::int32_t> lists[4];
            if (allVertices) {
                // Every element is mirrored whole: its nodes are reordered so
                // that surfaces keep their mirrored fronts and volumes stay
                // positive, which moving the vertices alone would not do. The
                // library reorders the members of sets; these sets are its
                // own and carry no project name.
                const std::vector<std::int32_t> surfaces = AllIndices(library.GetNumberOfSurfaceElements());
                const std::vector<std::int32_t> volumes = AllIndices(library.GetNumberOfVolumeElements());
                lists[0].push_back(library.CreateVertexElementSet(moved.data(), count));
                lists[2].push_back(library.CreateSurfaceElementSet(surfaces.data(), static_cast<int>(surfaces.size())));
                lists[3].push_back(library.CreateVolumeElementSet(volumes.data(), static_cast<int>(volumes.size())));
            } else if (!current.empty()) {
                // With sub-entities, the main set and its companions are mirrored in one call.
                lists[kind].push_back(main);
                for (const SubEntity& sub : current) lists[sub.kind].push_back(sub.index);
            }
            // Surface and volume sets without sub-entities have a mirror call of their own that
            // works on the set. Vertex and line sets without sub-entities are mirrored through
            // their vertices.
            if (allVertices || !current.empty())
                result = library.MirrorElementSets(static_cast<int>(lists[0].size()), lists[0].data(),
                                                   static_cast<int>(lists[1].size()), lists[1].data(),
                                                   static_cast<int>(lists[2].size()), lists[2].data(),
                                                   static_cast<int>(lists[3].size()), lists[3].data(), p[0], p[1],
                                                   p[2], n[0], n[1], n[2]);
            else if (kind == SetKind::Surface)
                result = library.MirrorSurfaceElementSet(main, p[0], p[1], p[2], n[0], n[1], n[2]);
            else if (kind == SetKind::Volume)
                result = library.MirrorVolumeElementSet(main, p[0], p[1], p[2], n[0], n[1], n[2]);
            else
                result = library.MirrorVertexElements(p[0], p[1], p[2], n[0], n[1], n[2], moved.data(), count);
        }
        if (result != 0) {
            fail("ERROR: Operation failed: ");
            return;
        }
        instanceSets.push_back(main);
        // subInstanceSets is arranged by sub-entity and then by instance, so each inner list holds
        // the sets that are merged into one later.
        for (std::size_t s = 0; s < current.size(); ++s) subInstanceSets[s].push_back(current[s].index);
        vertexCount += static_cast<std::int64_t>(mainVertices.size());
        if (!copy) {
            preview.after = Positions(library, mainVertices);
            // Edges are positions in the list of mainVertices, so they fit both preview.before and
            // preview.after. They are not collected when the whole mesh is transformed.
            if (!allVertices) preview.edges = PreviewEdges(library, kind, main, mainVertices);
        }
    }

    // The copies of every instance were appended in order: they take their
    // IDs at once (one pass over the ID lists, however many instances).
    if (copied) mesh.AssignNewElementIds(start);

    // The instances become one set of each kind.
    auto mergeInstances = [&](std::int32_t k, std::vector<std::int32_t>& sets) {
        // A single instance needs no merge and keeps the index of its copy.
        if (sets.size() < 2) return true;
        if (ops::MergeSets(library, k, sets) != 0) return false;
        // The merged set is the last one of its kind, so its index is the count minus one.
        // Replacing the list with that index lets the code below use front() whether or not a
        // merge took place.
        sets = {ops::SetCount(library, k) - 1};
        return true;
    };
    bool merged = mergeInstances(kind, instanceSets);
    // After the first failed merge the loop ends and the remaining sub-entities are not tried.
    if (copy)
        for (std::size_t s = 0; merged && s < subs.size(); ++s) merged = mergeInstances(subs[s].kind, subInstanceSets[s]);
    if (!merged) {
        fail("ERROR: Merge of the instances failed: ");
        return;
    }

    const std::string vertices = std::to_string(vertexCount) + " vertices";
    // A transform in place changes existing sets and makes no new ones, so it returns here with no
    // registered output.
    if (!copy) {
        if (log)
            log("Modified " + (allVertices ? std::string("all vertices") : kindText + " '" + chosenName + "'") + " (" +
                vertices + ")");
        return;
    }
    ops::RegisterOutput(*this, *this, mesh, kind, instanceSets.front());
    if (kind == SetKind::Surface) mesh.AddFrontBackFaceSets(instanceSets.front(), name, outputSets);
    if (kind == SetKind::Volume) mesh.AddVolumeBoundaryFaceSets(instanceSets.front(), -1, -1, name, outputSets);
    for (std::size_t s = 0; s < subs.size(); ++s) {
        const std::string& from = subs[s].name;
        // A sub-entity whose name starts with the chosen set's name keeps the rest of it. For a
        // copy named "Copy" of the set "Wall", "Wall.front" becomes "Copy.front", while "Edge"
        // becomes "Copy.Edge".
        const std::string subName = from.compare(0, chosenName.size(), chosenName) == 0
                                        ? name + from.substr(chosenName.size())
                                        : name + "." + from;
        ops::RegisterSet(mesh, subs[s].kind, subName, subInstanceSets[s].front(), outputSets);
    }
    if (log)
        log("Saved " + kindText + " '" + name + "' (" + vertices +
            (instanceCount >= 2 ? ", " + std::to_string(instanceCount) + " instances" : "") +
            (subs.empty() ? "" : ", " + std::to_string(subs.size()) + " sub-entities") + ")");
}

void MeshItemSetTransform::Rename(const std::string& newName, MeshData& mesh) {
    if (newName == name) return;
    // The face sets are looked up by the old name, so this has to run before name is changed.
    RenameOutputFaceSets(mesh, outputSets, name, newName);
    const bool copy = IsCopy(typeCode);
    if (copy)
        for (const OutputSet& out : outputSets) {
            // Face sets were already handled by the call above.
            if (out.kind == SetKind::Face) continue;
            const NamedSetMap* map = mesh.SetMap(out.kind);
            const NamedSet* set = map ? FindById(*map, out.setId) : nullptr;
            // The old name is still in place here and serves as the prefix to replace; a set whose
            // name does not start with it is left alone.
            if (set && set->name.compare(0, name.size(), name) == 0)
                ops::RenameSet(mesh, out.kind, out.setId, newName + set->name.substr(name.size()));
        }
    name = newName;
    // After a transform in place there is no output set to rename, so just the item's own name
    // changes.
    if (copy) ops::RenameSet(mesh, EffectiveSetKind(), outputSetId, newName);
}

void MeshItemSetTransform::GetEditHandles(std::vector<EditHandle>& handles) {
    if (IsScaling(typeCode)) {
        // Without measured bounds there is no length to draw the handles with.
        if (!boundsKnown) return;
        const double a = std::max({std::fabs(extents[0]), std::fabs(extents[1]), std::fabs(extents[2])});
        // Written this way, the test also rejects NaN. If every vertex lies at the origin, there
        // is no extent to drag and no handle is made.
        if (!(a > 0.0)) return;
        static const char* const labels[3] = {"Scale X", "Scale Y", "Scale Z"};
        for (int c = 0; c < 3; ++c) {
            // An axis with almost no extent borrows the largest one, so its handle keeps a usable
            // length. Extents of 10, 0 and -4 give lengths 10, 10 and 4, with the first two
            // pointing along the positive axis and the third along the negative.
            const bool tiny = std::fabs(extents[c]) < a * 1e-6;
            const double o[3] = {origin[0].value, origin[1].value, origin[2].value};
            double direction[3] = {0.0, 0.0, 0.0};
            direction[c] = tiny || extents[c] > 0.0 ? 1.0 : -1.0;
            EditHandle handle = ops::MakeLengthHandle(o, direction, scale[c], labels[c]);
            handle.scale = tiny ? a : std::fabs(extents[c]);
            handles.push_back(std::move(handle));
        }
    } else if (IsTranslation(typeCode)) {
        if (!boundsKnown) return;
        EditHandle handle = MakePointEditHandle(translation[0], translation[1], translation[2], "Translation ");
        // The handle is anchored at the centroid measured before the move, so the translation is
        // shown from where the set started.
        for (int c = 0; c < 3; ++c) handle.anchor[c] = centroid[c];
        handles.push_back(std::move(handle));
    } else if (IsRotation(typeCode)) {
        // The axis point can be edited without bounds, so its handle is added first; the angle
        // handle needs the centroid.
        handles.push_back(MakePointEditHandle(axisPoint[0], axisPoint[1], axisPoint[2], "Axis Point "));
        if (!boundsKnown) return;
        const double p[3] = {axisPoint[0].value, axisPoint[1].value, axisPoint[2].value};
        const double d[3] = {axisDirection[0].value, axisDirection[1].value, axisDirection[2].value};
        EditHandle handle;
        // The angle handle is added when MakeAngleEditHandle reports that it could build one from
        // the axis and the centroid.
        if (MakeAngleEditHandle(p, d, centroid, angle, "Angle", handle)) handles.push_back(std::move(handle));
    }
}
