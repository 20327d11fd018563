// The mesh store: elements, element sets, face sets, their queries, deletion,
// copying and the library's entry points.
#include "Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace Lattisor::detail {

namespace {

// Valid, readable address for results with nothing in them, so that callers
// never receive null for an empty but valid array.
const int kNoInts[1] = {0};
// Serves the same purpose for coordinates: an empty vector's data() may be null, so
// GetVertexElementsDefinition hands out this address while there are no vertices.
const double kNoDoubles[1] = {0.0};

// Both fallback texts are static arrays, so publishing one needs no allocation and its address
// stays valid when ErrorText::prune drops the kept strings.
const char kTooManyTexts[] =
    "a query failed (too many different failures since the mesh last changed to keep each text)";
const char kNoMemoryForText[] = "a query failed (not enough memory to keep its text)";

// Grows v so that `extra` more values fit without another allocation, so the
// appends after it cannot throw half-way.
template <class T>
void makeRoom(std::vector<T>& v, std::size_t extra) {
    // Capacity at least doubles, because reserving just size + extra could reallocate on every
    // added element. With size and capacity both 12 and extra 3, the vector grows to 24, not 15.
    if (v.capacity() - v.size() < extra) v.reserve(std::max(v.capacity() * 2, v.size() + extra));
}

// Indexed by Kind, as are setWord's table and d_.sets, so the entries must stay in the order
// vertex, line, surface, volume.
const char* const kIndicesWord[4] = {"vertex element indices", "line element indices", "surface element indices",
                                     "volume element indices"};

const char* setWord(Kind k) {
    static const char* const words[4] = {"vertex set", "line set", "surface set", "volume set"};
    return words[k];
}

}  // namespace

// ---- Shared pieces ----------------------------------------------------------

std::vector<char> MeshData::usedVertices() const {
    // One flag per vertex, set when a line, surface or volume refers to it. Membership in a vertex
    // set does not count as use, so such a vertex can still be deleted.
    std::vector<char> used(static_cast<std::size_t>(count(kVertex)), 0);
    // Lines have no unused slots, so no test for -1 is needed here. Surfaces and volumes pad their
    // arrays with -1, which must not be used as an index.
    for (int v : lines) used[v] = 1;
    for (const auto& s : surfaces)
        for (int v : s)
            if (v >= 0) used[v] = 1;
    for (const auto& e : volumes)
        for (int v : e)
            if (v >= 0) used[v] = 1;
    return used;
}

// Inverts "set to members" into "element to sets" by counting, summing and filling. The sets of
// element e are sets[offsets[e]] up to, but not including, sets[offsets[e + 1]]. For sets {0,2}
// and {2} over 3 elements, offsets becomes 0,1,1,3 and sets becomes 0,0,1, so element 2 is in sets
// 0 and 1. Members must lie below elementCount, since they are used as indices unchecked.
SetMap buildSetMap(const std::vector<std::vector<int>>& sets, int elementCount, const std::vector<char>* include) {
    SetMap map;
    // The extra entry closes the last row, and it makes offsets[0] exist even when there are no
    // elements.
    map.offsets.assign(static_cast<std::size_t>(elementCount) + 1, 0);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // A null include takes every set. Otherwise it needs one flag per set, and the filling
        // loop must skip the same sets, or rows would overrun the space counted here.
        if (include && !(*include)[s]) continue;
        // Each count goes one place to the right, so that after the running sum offsets[e] is the
        // start of row e rather than its end.
        for (int e : sets[s]) ++map.offsets[e + 1];
    }
    for (int e = 0; e < elementCount; ++e) map.offsets[e + 1] += map.offsets[e];
    map.sets.resize(static_cast<std::size_t>(map.offsets[elementCount]));
    // A separate write position for each row; advancing offsets itself would destroy the row
    // starts that are returned.
    std::vector<int> fill(map.offsets.begin(), map.offsets.end() - 1);
    // Sets in ascending order, so every row comes out ascending.
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (include && !(*include)[s]) continue;
        for (int e : sets[s]) map.sets[fill[e]++] = static_cast<int>(s);
    }
    return map;
}

// Publishes a new current message without touching the earlier ones. A deque does not move its
// elements on push_back, so pointers already given out stay readable until prune.
void ErrorText::set(std::string text) noexcept {
    std::lock_guard lock(mutex_);
    const char* now = current_.load(std::memory_order_relaxed);
    // Repeating the current failure adds nothing, so a caller that hits the same error in a loop
    // does not use up the kMaxKept places.
    if (text == now) return;
    if (texts_.size() >= kMaxKept) {
        // Dropping an old text to make room would invalidate a pointer a caller may still hold, so
        // the fixed message is shown instead.
        current_.store(kTooManyTexts, std::memory_order_release);
        return;
    }
    try {
        texts_.push_back(std::move(text));
        // The text is stored completely before its address is published with release order, so a
        // reader that loads the pointer with acquire sees finished characters.
        current_.store(texts_.back().c_str(), std::memory_order_release);
    } catch (...) {
        // The function is noexcept, so a failed allocation has to end here, and the fallback needs
        // no memory.
        current_.store(kNoMemoryForText, std::memory_order_release);
    }
}

// Drops every kept text except the current one. Pointers to the dropped texts end here, which is
// why set never does this itself.
void ErrorText::prune() noexcept {
    std::lock_guard lock(mutex_);
    // With at most one text there is nothing worth freeing, and returning early leaves that text
    // at its present address.
    if (texts_.size() <= 1) return;
    const char* now = current_.load(std::memory_order_relaxed);
    std::deque<std::string> kept;
    // The current message is either the newest kept text or one that is not in the deque, such as
    // a fallback. In the second case nothing needs keeping and the pointer stays as it is.
    if (now == texts_.back().c_str()) {
        // Moving the text may move its characters (short texts live inside the
        // string object), so the pointer is taken again afterwards.
        try {
            kept.push_back(std::move(texts_.back()));
            now = kept.back().c_str();
        } catch (...) {
            return;  // keep everything; pruning is only housekeeping
        }
    }
    // After the swap the old texts live in the local deque and are destroyed on return, after
    // current_ has been given its new address.
    texts_.swap(kept);
    current_.store(now, std::memory_order_release);
}

// ---- Checks -----------------------------------------------------------------

void Mesh::checkElement(Kind k, int index, const char* role, int slot) const {
    // The valid range is 0 to n - 1, so an empty mesh refuses every index. Other methods use the
    // index unchecked after this call.
    const int n = d_.count(k);
    if (index >= 0 && index < n) return;
    // A negative slot means a single argument. Otherwise the position in the caller's list is
    // named too, so value 17 at place 2 with role "node" reads "node 2: 17".
    const std::string what = slot < 0 ? cat(role, " ", index) : cat(role, " ", slot, ": ", index);
    refuse(cat(what, " is not a ", kKindName[k], " element (the mesh has ", n, " ", kKindName[k], " element",
               n == 1 ? "" : "s", ")"));
}

// Guards every use of d_.sets[k][setIndex]. The special value -1 of deleteSetElements is not known
// here and must be handled before the call.
void Mesh::checkSet(Kind k, int setIndex) const {
    const int n = static_cast<int>(d_.sets[k].size());
    if (setIndex < 0 || setIndex >= n)
        refuse(cat(setWord(k), " ", setIndex, " does not exist (the mesh has ", n, " ", setWord(k),
                   n == 1 ? "" : "s", ")"));
}

// Face sets are numbered separately from the element sets, so the same index can be valid here and
// not in checkSet.
void Mesh::checkFaceSet(int setIndex) const {
    const int n = static_cast<int>(d_.faceSets.size());
    if (setIndex < 0 || setIndex >= n)
        refuse(cat("face set ", setIndex, " does not exist (the mesh has ", n, " face set", n == 1 ? "" : "s", ")"));
}

// Null is accepted together with a count of zero, so an empty list needs no address.
// fillSetVertices uses the same test for its output buffer.
void Mesh::checkList(const void* data, int count, const char* what) {
    if (count < 0) refuse(cat("the number of ", what, " is negative (", count, ")"));
    if (count > 0 && data == nullptr) refuse(cat("the list of ", count, " ", what, " is null"));
}

// Has to run before the append: counts and indices are int, so an element beyond kMaxCount could
// not be numbered.
void Mesh::checkRoom(Kind k) const {
    if (d_.count(k) >= kMaxCount) refuse(cat("the mesh holds as many ", kKindName[k], " elements as it can number"));
}

// Returns a checked copy without duplicates, in the caller's order. Because it is a copy,
// replaceSet can be given a pointer into the very set it replaces, and a bad entry is refused
// before any set has changed.
std::vector<int> Mesh::memberList(Kind k, const int* data, int count) const {
    checkList(data, count, kIndicesWord[k]);
    std::vector<int> members(data, data + count);
    for (int i = 0; i < count; ++i) checkElement(k, members[i], "member", i);
    // A member listed twice is kept once, at its first place. Lists in
    // increasing order (the usual case) need no further look.
    if (std::adjacent_find(members.begin(), members.end(), std::greater_equal<int>()) == members.end()) return members;
    // One flag per element keeps this linear. The list is compacted in place: {4,1,4,2} becomes
    // {4,1,2}, and kept never overtakes the entry being read.
    std::vector<char> seen(static_cast<std::size_t>(d_.count(k)), 0);
    std::size_t kept = 0;
    for (int m : members)
        if (!seen[m]) {
            seen[m] = 1;
            members[kept++] = m;
        }
    members.resize(kept);
    return members;
}

// Gives the vertices of a set in ascending order without repeats, for any kind. Both ways of
// collecting them below must give the same result, since only the set's size decides which one
// runs.
std::vector<int> Mesh::setVertices(Kind k, int s) const {
    checkSet(k, s);
    const auto& members = d_.sets[k][s];
    std::vector<int> vertices;
    // Members of a vertex set are the vertices themselves, and memberList has already removed
    // duplicates, so sorting is enough.
    if (k == kVertex) {
        vertices = members;
        std::sort(vertices.begin(), vertices.end());
        return vertices;
    }
    // The largest node count of the kind, an upper estimate: triangles, wedges and tetrahedra use
    // fewer. It only steers the choice of method, not the result.
    const std::size_t perElement = k == kLine ? 2 : (k == kSurface ? 4 : 8);
    const std::size_t nv = static_cast<std::size_t>(d_.count(kVertex));
    // With 1000 vertices, a surface set of 32 members gives 32 * 4 * 8 = 1024 and takes the flags,
    // while 31 members give 992 and are sorted.
    if (members.size() * perElement * 8 > nv) {
        // A large set: flags over the vertices are cheaper than sorting.
        std::vector<char> mark(nv, 0);
        for (int e : members) d_.forEachVertex(k, e, [&](int v) { mark[v] = 1; });
        // Walking the flags in index order yields the ascending order that the other branch gets
        // from sorting.
        for (std::size_t v = 0; v < nv; ++v)
            if (mark[v]) vertices.push_back(static_cast<int>(v));
    } else {
        for (int e : members) d_.forEachVertex(k, e, [&](int v) { vertices.push_back(v); });
        std::sort(vertices.begin(), vertices.end());
        // std::unique only removes neighbours that are equal, so it depends on the sort before it.
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    }
    return vertices;
}

// Turns three caller-supplied numbers into a Face that is known to exist in the mesh. Element
// indices start at 0 but face numbers at 1. The source arrives as a plain int, so other values
// than the two item sources are possible and refused.
Face Mesh::checkedFace(int source, int element, int number) const {
    if (source == static_cast<int>(FACE_ITEM_SOURCE::SURFACE)) {
        checkElement(kSurface, element, "face element");
        if (number < 1 || number > 2)
            refuse(cat("face number ", number, " of surface element ", element,
                       " is not a side (1: front, 2: back)"));
    } else if (source == static_cast<int>(FACE_ITEM_SOURCE::VOLUME)) {
        checkElement(kVolume, element, "face element");
        // The number of faces depends on the shape, so the element index must be checked before
        // the element is looked up.
        const int faces = kVolumeFaces[volumeType(d_.volumes[element])];
        if (number < 1 || number > faces)
            refuse(cat("face number ", number, " of volume element ", element, " is not one of its faces (1 to ",
                       faces, ")"));
    } else {
        refuse(cat("face source ", source, " is neither a surface (0) nor a volume (1) element"));
    }
    return Face{source, element, number};
}

// ---- Operations shared by the kinds ------------------------------------------

int Mesh::reserve(const char* operation, Kind k, int count) {
    // The count is a total, not an addition to what is there, and a value below the present
    // capacity changes nothing. Reallocation moves the arrays, so pointers obtained earlier from
    // the definition getters no longer hold.
    return change(operation, 1, [&] {
        if (count < 0) refuse(cat("the number to reserve is negative (", count, ")"));
        const auto n = static_cast<std::size_t>(count);
        switch (k) {
            case kVertex: d_.coords.reserve(3 * n); break;
            case kLine: d_.lines.reserve(2 * n); break;
            case kSurface: d_.surfaces.reserve(n); break;
            case kVolume: d_.volumes.reserve(n); break;
        }
        return 0;
    });
}

// Shared by lines, surfaces and volumes; n is the number of nodes of the shape. Vertices must not
// come this way, because any kind other than line or surface is stored as a volume. Success
// returns 0, not an index: the new element is the last one of its kind.
int Mesh::addElement(const char* operation, Kind k, const int* nodes, int n) {
    return change(operation, 1, [&] {
        checkRoom(k);
        // All nodes are checked before anything is stored, so a refused element leaves the mesh
        // unchanged. Comparing each pair is cheap with at most 8 nodes.
        for (int i = 0; i < n; ++i) {
            checkElement(kVertex, nodes[i], "node", i);
            for (int j = 0; j < i; ++j)
                if (nodes[j] == nodes[i])
                    refuse(cat("vertex ", nodes[i], " is both node ", j, " and node ", i,
                               " of the element; an element needs distinct vertices"));
        }
        if (k == kLine) {
            // A line is two separate appends. If the second one failed, the array would hold half
            // a line and every later line would be read shifted.
            makeRoom(d_.lines, 2);
            d_.lines.push_back(nodes[0]);
            d_.lines.push_back(nodes[1]);
        } else if (k == kSurface) {
            SurfaceNodes s;
            // Unused slots stay -1, and loops over nodes rely on it: a triangle 5,7,9 is stored as
            // 5,7,9,-1.
            s.fill(-1);
            std::copy(nodes, nodes + n, s.begin());
            // The element goes in as one value, so a failed push_back adds nothing and no room has
            // to be made beforehand.
            d_.surfaces.push_back(s);
        } else {
            VolumeNodes v;
            // A wedge leaves the last two slots at -1 and a tetrahedron the last four.
            v.fill(-1);
            std::copy(nodes, nodes + n, v.begin());
            d_.volumes.push_back(v);
        }
        return 0;
    });
}

int Mesh::numberInSet(const char* operation, Kind k, int s) const {
    // Failure gives -1, because 0 is a proper answer for an empty set.
    return query(operation, -1, [&] {
        checkSet(k, s);
        return static_cast<int>(d_.sets[k][s].size());
    });
}

// Returns the address of member number `first` inside the set's own storage, so it holds only
// until the set changes. The caller may read size minus first values from it.
const int* Mesh::setMembers(const char* operation, Kind k, int s, int first) const {
    return query(operation, static_cast<const int*>(nullptr), [&]() -> const int* {
        checkSet(k, s);
        const auto& members = d_.sets[k][s];
        const int n = static_cast<int>(members.size());
        // A position equal to the size is allowed and means "nothing left". This also lets an
        // empty set be read from position 0.
        if (first < 0 || first > n)
            refuse(cat("position ", first, " is outside ", setWord(k), " ", s, " (", n, " members)"));
        return first < n ? members.data() + first : kNoInts;
    });
}

int Mesh::createSet(const char* operation, Kind k, const int* data, int count) {
    return change(operation, -1, [&] {
        if (d_.sets[k].size() >= static_cast<std::size_t>(kMaxCount))
            refuse(cat("the mesh holds as many ", setWord(k), "s as it can number"));
        // The list is complete before the set is added, so a refused member does not leave an
        // empty set behind.
        std::vector<int> members = memberList(k, data, count);
        d_.sets[k].push_back(std::move(members));
        return static_cast<int>(d_.sets[k].size()) - 1;
    });
}

int Mesh::replaceSet(const char* operation, Kind k, int s, const int* data, int count) {
    // The new members are checked in full before the swap, and the swap cannot fail, so the set
    // holds either its old or its new members. Its index stays the same.
    return change(operation, 1, [&] {
        checkSet(k, s);
        std::vector<int> members = memberList(k, data, count);
        d_.sets[k][s].swap(members);
        return 0;
    });
}

int Mesh::countSetVertices(const char* operation, Kind k, int s) const {
    // Collects the vertices and keeps just their number. Callers use it to size the buffer for
    // fillSetVertices, which collects them again.
    return query(operation, -1, [&] { return static_cast<int>(setVertices(k, s).size()); });
}

// Returns how many vertices were written, which may be less than the capacity; places after them
// are left untouched.
int Mesh::fillSetVertices(const char* operation, Kind k, int s, int* out, int capacity) const {
    return query(operation, -1, [&] {
        const std::vector<int> vertices = setVertices(k, s);
        const int n = static_cast<int>(vertices.size());
        checkList(out, capacity, "places in the vertex buffer");
        // Checked before copying, so a buffer that is too small receives nothing rather than a
        // part of the list.
        if (capacity < n)
            refuse(cat(setWord(k), " ", s, " uses ", n, " vertices but the buffer holds only ", capacity));
        std::copy(vertices.begin(), vertices.end(), out);
        return n;
    });
}

// Hands out one row of the cached map without copying. The pointer belongs to the mesh and holds
// only until the map is rebuilt or cleared.
int Mesh::setsFor(const char* operation, Kind k, int index, const int** sets, int* count) const {
    return query(operation, 1, [&] {
        if (!sets || !count) refuse("an output pointer is null");
        checkElement(k, index, kKindName[k]);
        const SetMap& map = setMap(k);
        // An element in no set has equal neighbouring offsets and so a count of 0. Its pointer may
        // then be the end of the array and must not be read.
        const int begin = map.offsets[index];
        *count = map.offsets[index + 1] - begin;
        *sets = map.sets.empty() ? kNoInts : map.sets.data() + begin;
        return 0;
    });
}

// Gives the whole map at once: offsets has one entry more than there are elements, and the sets of
// element e lie between offsets[e] and offsets[e + 1]. Both arrays belong to the mesh.
int Mesh::setsMap(const char* operation, Kind k, const int** offsets, const int** sets) const {
    return query(operation, 1, [&] {
        if (!offsets || !sets) refuse("an output pointer is null");
        const SetMap& map = setMap(k);
        *offsets = map.offsets.data();
        *sets = map.sets.empty() ? kNoInts : map.sets.data();
        return 0;
    });
}

// Removes the flagged elements of one kind, closes the gaps and corrects every index that refers
// to that kind. It needs one flag per element, and for vertices the callers must first clear the
// flags of those still in use; otherwise lines would be given node -1.
void Mesh::removeElements(Kind k, const std::vector<char>& doomed) {
    // The only allocation comes first; everything after it cannot fail, so the
    // mesh is either untouched or fully renumbered.
    const int n = d_.count(k);
    std::vector<int> newIndex(static_cast<std::size_t>(n));
    int next = 0;
    // Survivors are numbered in their old order. Flags 0,1,0,0 give the new indices 0,-1,1,2.
    for (int i = 0; i < n; ++i) newIndex[i] = doomed[i] ? -1 : next++;
    // Nothing was flagged, so every index is already right.
    if (next == n) return;

    // Moves the survivors forward in place. The target is never ahead of the source, so no value
    // is overwritten before it has been read. The width is the number of array entries per
    // element.
    auto compact = [&](auto& items, std::size_t width) {
        std::size_t out = 0;
        for (int i = 0; i < n; ++i) {
            if (newIndex[i] < 0) continue;
            for (std::size_t w = 0; w < width; ++w) items[out * width + w] = items[i * width + w];
            ++out;
        }
        items.resize(out * width);
    };
    switch (k) {
        case kVertex: {
            compact(d_.coords, 3);
            // Vertices are the only kind other elements refer to, so only this case rewrites
            // nodes. The -1 padding of surfaces and volumes must be skipped, as it is no index
            // into newIndex.
            for (int& v : d_.lines) v = newIndex[v];
            for (auto& s : d_.surfaces)
                for (int& v : s)
                    if (v >= 0) v = newIndex[v];
            for (auto& e : d_.volumes)
                for (int& v : e)
                    if (v >= 0) v = newIndex[v];
            break;
        }
        case kLine: compact(d_.lines, 2); break;
        case kSurface: compact(d_.surfaces, 1); break;
        case kVolume: compact(d_.volumes, 1); break;
    }
    // Deleted members leave their sets and the others get their new numbers. A set that becomes
    // empty still stays, so set indices held by callers remain right.
    for (auto& set : d_.sets[k]) {
        std::size_t out = 0;
        for (int m : set)
            if (newIndex[m] >= 0) set[out++] = newIndex[m];
        set.resize(out);
    }
    // Faces refer only to surfaces and volumes, so deleting vertices or lines cannot affect a face
    // set.
    if (k == kSurface || k == kVolume) {
        const int source = static_cast<int>(k == kSurface ? FACE_ITEM_SOURCE::SURFACE : FACE_ITEM_SOURCE::VOLUME);
        // Renumbering keeps the order of the remaining elements, so each face
        // set stays sorted.
        for (auto& faces : d_.faceSets) {
            std::size_t out = 0;
            for (Face f : faces) {
                // Surfaces and volumes are numbered independently, so faces of the other source
                // are kept as they are even when the element index is the same.
                if (f.source == source) {
                    if (newIndex[f.element] < 0) continue;
                    f.element = newIndex[f.element];
                }
                faces[out++] = f;
            }
            faces.resize(out);
        }
    }
}

// Flags first, then one pass of removal, so all given indices refer to the numbering before the
// call and an index listed twice does no harm. One bad entry refuses the whole list before
// anything is removed.
int Mesh::deleteElements(const char* operation, Kind k, const int* data, int count) {
    return change(operation, 1, [&] {
        checkList(data, count, kIndicesWord[k]);
        const int n = d_.count(k);
        std::vector<char> doomed(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < count; ++i) {
            checkElement(k, data[i], "entry", i);
            doomed[data[i]] = 1;
        }
        if (k == kVertex) {
            // A vertex that an element uses stays.
            const std::vector<char> used = d_.usedVertices();
            for (int v = 0; v < n; ++v)
                if (used[v]) doomed[v] = 0;
        }
        removeElements(k, doomed);
        return 0;
    });
}

// Deletes the elements that belong to a set, or all elements of the kind when s is -1. The set
// itself remains, empty unless some of its vertices are still in use.
int Mesh::deleteSetElements(const char* operation, Kind k, int s) {
    return change(operation, 1, [&] {
        const int n = d_.count(k);
        std::vector<char> doomed(static_cast<std::size_t>(n), s == -1 ? 1 : 0);
        if (s != -1) {
            // Must follow the test for -1, which checkSet would refuse as an index that does not
            // exist.
            checkSet(k, s);
            for (int m : d_.sets[k][s]) doomed[m] = 1;
        }
        if (k == kVertex) {
            // As in deleteElements, used vertices stay. With s at -1 this removes exactly the
            // vertices that no element refers to.
            const std::vector<char> used = d_.usedVertices();
            for (int v = 0; v < n; ++v)
                if (used[v]) doomed[v] = 0;
        }
        removeElements(k, doomed);
        return 0;
    });
}

// ---- Element-to-set maps ---------------------------------------------------

const SetMap& Mesh::setMap(Kind k) const {
    // Double-checked: readers on several threads may ask at once; the first
    // builds under the lock, the others wait for it. Only a non-const call
    // (with the mesh to itself) marks a map stale again.
    auto& valid = mapValid_[k];
    // The acquire pairs with the release below: a thread that sees true also sees the finished map
    // and can read it without the lock.
    if (!valid.load(std::memory_order_acquire)) {
        std::lock_guard lock(mapMutex_);
        // Another thread may have built the map while this one waited. The mutex already gives the
        // ordering here, so a relaxed load is enough.
        if (!valid.load(std::memory_order_relaxed)) {
            // If building throws, the flag stays false and the next call tries again.
            maps_[k] = buildSetMap(d_.sets[k], d_.count(k));
            valid.store(true, std::memory_order_release);
        }
    }
    return maps_[k];
}

// Only marks the maps as stale, which is cheap enough to do on every change. Their old contents
// stay in memory until setMap replaces them or clear drops them.
void Mesh::invalidateMaps() noexcept {
    for (auto& valid : mapValid_) valid.store(false, std::memory_order_release);
}

// Common lookup behind the three face getters, each of which passes its own name for the error
// text. They turn a null result into their own failure value. Unlike setMembers, a position equal
// to the size is refused, because a face is read at once.
const Face* Mesh::faceAt(const char* operation, int s, int position) const {
    return query(operation, static_cast<const Face*>(nullptr), [&] {
        checkFaceSet(s);
        const auto& faces = d_.faceSets[s];
        const int n = static_cast<int>(faces.size());
        if (position < 0 || position >= n)
            refuse(cat("position ", position, " is outside face set ", s, " (", n, " faces)"));
        return &faces[position];
    });
}

// ---- Vertex elements ---------------------------------------------------------

int Mesh::ReserveVertexElements(int count) { return reserve("ReserveVertexElements", kVertex, count); }

// Vertices have their own way in, since addElement stores nodes and not coordinates. NaN and
// infinite values are refused before anything is appended.
int Mesh::AddVertexElement(double x, double y, double z) {
    return change("AddVertexElement", 1, [&] {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            refuse(cat("the coordinates (", x, ", ", y, ", ", z, ") are not all finite"));
        checkRoom(kVertex);
        // Reserving for all three values first keeps the array length a multiple of 3, on which
        // vertex numbering depends.
        makeRoom(d_.coords, 3);
        d_.coords.push_back(x);
        d_.coords.push_back(y);
        d_.coords.push_back(z);
        return 0;
    });
}

// Overwrites the coordinates in place, so the vertex keeps its index and all elements and sets
// that refer to it stay right.
int Mesh::ModifyVertexElement(int index, double x, double y, double z) {
    return change("ModifyVertexElement", 1, [&] {
        checkElement(kVertex, index, "vertex");
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            refuse(cat("the coordinates (", x, ", ", y, ", ", z, ") are not all finite"));
        // The index is widened before the multiplication, since three times a large int index
        // could overflow int.
        double* p = d_.coords.data() + 3 * static_cast<std::size_t>(index);
        p[0] = x;
        p[1] = y;
        p[2] = z;
        return 0;
    });
}

int Mesh::GetNumberOfVertexElements() const { return d_.count(kVertex); }

// Vertex i has its x, y and z at 3 * i, 3 * i + 1 and 3 * i + 2. The address is the mesh's own
// array and can change when vertices are added or deleted.
const double* Mesh::GetVertexElementsDefinition() const {
    return d_.coords.empty() ? kNoDoubles : d_.coords.data();
}

int Mesh::GetNumberOfVertexElementSets() const { return static_cast<int>(d_.sets[kVertex].size()); }

int Mesh::GetNumberOfVertexElementsInSet(int setIndex) const {
    return numberInSet("GetNumberOfVertexElementsInSet", kVertex, setIndex);
}

// This getter alone lets the caller start inside the set: with 10 members and firstMember 4, the
// result points at the remaining 6.
const int* Mesh::GetVertexElementSetElements(int setIndex, int firstMember) const {
    return setMembers("GetVertexElementSetElements", kVertex, setIndex, firstMember);
}

int Mesh::CreateVertexElementSet(const int* vertexIndices, int count) {
    return createSet("CreateVertexElementSet", kVertex, vertexIndices, count);
}

int Mesh::SetVertexElementSetElements(int setIndex, const int* vertexIndices, int count) {
    return replaceSet("SetVertexElementSetElements", kVertex, setIndex, vertexIndices, count);
}

int Mesh::GetNumberOfVertexElementsFromLineElementSet(int lineSetIndex) const {
    return countSetVertices("GetNumberOfVertexElementsFromLineElementSet", kLine, lineSetIndex);
}

int Mesh::GetVertexElementsFromLineElementSet(int lineSetIndex, int* vertexIndices, int capacity) const {
    return fillSetVertices("GetVertexElementsFromLineElementSet", kLine, lineSetIndex, vertexIndices, capacity);
}

int Mesh::GetVertexElementSetsForVertex(int vertexIndex, const int** setIndices, int* count) const {
    return setsFor("GetVertexElementSetsForVertex", kVertex, vertexIndex, setIndices, count);
}

int Mesh::GetVertexToSetsMap(const int** offsets, const int** setIndices) const {
    return setsMap("GetVertexToSetsMap", kVertex, offsets, setIndices);
}

// Passing -1 clears away all vertices that no element uses; a set index limits this to the unused
// vertices of that set.
int Mesh::DeleteVertexElements(int setIndex) { return deleteSetElements("DeleteVertexElements", kVertex, setIndex); }

int Mesh::DeleteVertexElementsByIndex(const int* vertexIndices, int count) {
    return deleteElements("DeleteVertexElementsByIndex", kVertex, vertexIndices, count);
}

// ---- Line elements -----------------------------------------------------------

int Mesh::ReserveLineElements(int count) { return reserve("ReserveLineElements", kLine, count); }

int Mesh::AddLineElement(int v0, int v1) {
    const int nodes[2] = {v0, v1};
    return addElement("AddLineElement", kLine, nodes, 2);
}

int Mesh::GetNumberOfLineElements() const { return d_.count(kLine); }

// Two vertex indices per line, so line i begins at 2 * i.
const int* Mesh::GetLineElementsDefinition() const { return d_.lines.empty() ? kNoInts : d_.lines.data(); }

const int* Mesh::GetLineElementDefinition(int lineIndex) const {
    return query("GetLineElementDefinition", static_cast<const int*>(nullptr), [&] {
        checkElement(kLine, lineIndex, "line");
        // Points into the array that GetLineElementsDefinition returns, so it is subject to the
        // same moves when lines are added or deleted.
        return d_.lines.data() + 2 * static_cast<std::size_t>(lineIndex);
    });
}

int Mesh::GetNumberOfLineElementSets() const { return static_cast<int>(d_.sets[kLine].size()); }

int Mesh::GetNumberOfLineElementsInSet(int setIndex) const {
    return numberInSet("GetNumberOfLineElementsInSet", kLine, setIndex);
}

const int* Mesh::GetLineElementSetElements(int setIndex) const {
    return setMembers("GetLineElementSetElements", kLine, setIndex, 0);
}

int Mesh::CreateLineElementSet(const int* lineIndices, int count) {
    return createSet("CreateLineElementSet", kLine, lineIndices, count);
}

int Mesh::SetLineElementSetElements(int setIndex, const int* lineIndices, int count) {
    return replaceSet("SetLineElementSetElements", kLine, setIndex, lineIndices, count);
}

int Mesh::GetLineElementSetsForLine(int lineIndex, const int** setIndices, int* count) const {
    return setsFor("GetLineElementSetsForLine", kLine, lineIndex, setIndices, count);
}

int Mesh::GetLineToSetsMap(const int** offsets, const int** setIndices) const {
    return setsMap("GetLineToSetsMap", kLine, offsets, setIndices);
}

int Mesh::DeleteLineElements(int setIndex) { return deleteSetElements("DeleteLineElements", kLine, setIndex); }

int Mesh::DeleteLineElementsByIndex(const int* lineIndices, int count) {
    return deleteElements("DeleteLineElementsByIndex", kLine, lineIndices, count);
}

// ---- Surface elements --------------------------------------------------------

int Mesh::ReserveSurfaceElements(int count) { return reserve("ReserveSurfaceElements", kSurface, count); }

// Triangles and quads share one array and one numbering, so an index alone does not tell the
// shape; GetSurfaceElementType does.
int Mesh::AddTriaSurfaceElement(int v0, int v1, int v2) {
    const int nodes[3] = {v0, v1, v2};
    return addElement("AddTriaSurfaceElement", kSurface, nodes, 3);
}

int Mesh::AddQuadSurfaceElement(int v0, int v1, int v2, int v3) {
    const int nodes[4] = {v0, v1, v2, v3};
    return addElement("AddQuadSurfaceElement", kSurface, nodes, 4);
}

int Mesh::GetNumberOfSurfaceElements() const { return d_.count(kSurface); }

int Mesh::GetSurfaceElementType(int elementIndex) const {
    return query("GetSurfaceElementType", static_cast<int>(SurfaceElementType::None), [&] {
        checkElement(kSurface, elementIndex, "surface element");
        return surfaceType(d_.surfaces[elementIndex]);
    });
}

// The result always has the full width of the slot array, so for a triangle the fourth value is -1
// and must not be taken as a vertex.
const int* Mesh::GetSurfaceElementDefinition(int elementIndex) const {
    return query("GetSurfaceElementDefinition", static_cast<const int*>(nullptr), [&] {
        checkElement(kSurface, elementIndex, "surface element");
        return d_.surfaces[elementIndex].data();
    });
}

int Mesh::GetNumberOfSurfaceElementSets() const { return static_cast<int>(d_.sets[kSurface].size()); }

int Mesh::GetNumberOfSurfaceElementsInSet(int setIndex) const {
    return numberInSet("GetNumberOfSurfaceElementsInSet", kSurface, setIndex);
}

const int* Mesh::GetSurfaceElementSetElements(int setIndex) const {
    return setMembers("GetSurfaceElementSetElements", kSurface, setIndex, 0);
}

int Mesh::CreateSurfaceElementSet(const int* surfaceIndices, int count) {
    return createSet("CreateSurfaceElementSet", kSurface, surfaceIndices, count);
}

int Mesh::SetSurfaceElementSetElements(int setIndex, const int* surfaceIndices, int count) {
    return replaceSet("SetSurfaceElementSetElements", kSurface, setIndex, surfaceIndices, count);
}

int Mesh::GetNumberOfVertexElementsInSurfaceElementSet(int setIndex) const {
    return countSetVertices("GetNumberOfVertexElementsInSurfaceElementSet", kSurface, setIndex);
}

int Mesh::GetVertexElementsFromSurfaceElementSet(int setIndex, int* vertexIndices, int capacity) const {
    return fillSetVertices("GetVertexElementsFromSurfaceElementSet", kSurface, setIndex, vertexIndices, capacity);
}

int Mesh::DeleteSurfaceElements(int setIndex) {
    return deleteSetElements("DeleteSurfaceElements", kSurface, setIndex);
}

int Mesh::DeleteSurfaceElementsByIndex(const int* surfaceIndices, int count) {
    return deleteElements("DeleteSurfaceElementsByIndex", kSurface, surfaceIndices, count);
}

// ---- Volume elements ---------------------------------------------------------

int Mesh::ReserveVolumeElements(int count) { return reserve("ReserveVolumeElements", kVolume, count); }

// Bricks, wedges and tetrahedra share one numbering. The nodes are stored in the order given, and
// only their validity and distinctness are checked, not the geometry.
int Mesh::AddBrickVolumeElement(int n0, int n1, int n2, int n3, int n4, int n5, int n6, int n7) {
    const int nodes[8] = {n0, n1, n2, n3, n4, n5, n6, n7};
    return addElement("AddBrickVolumeElement", kVolume, nodes, 8);
}

int Mesh::AddWedgeVolumeElement(int n0, int n1, int n2, int n3, int n4, int n5) {
    const int nodes[6] = {n0, n1, n2, n3, n4, n5};
    return addElement("AddWedgeVolumeElement", kVolume, nodes, 6);
}

int Mesh::AddTetraVolumeElement(int n0, int n1, int n2, int n3) {
    const int nodes[4] = {n0, n1, n2, n3};
    return addElement("AddTetraVolumeElement", kVolume, nodes, 4);
}

int Mesh::GetNumberOfVolumeElements() const { return d_.count(kVolume); }

int Mesh::GetVolumeElementType(int elementIndex) const {
    return query("GetVolumeElementType", static_cast<int>(VolumeElementType::None), [&] {
        checkElement(kVolume, elementIndex, "volume element");
        return volumeType(d_.volumes[elementIndex]);
    });
}

// As with surfaces, slots the shape does not use hold -1, so readers should stop at the first one.
const int* Mesh::GetVolumeElementDefinition(int elementIndex) const {
    return query("GetVolumeElementDefinition", static_cast<const int*>(nullptr), [&] {
        checkElement(kVolume, elementIndex, "volume element");
        return d_.volumes[elementIndex].data();
    });
}

int Mesh::GetNumberOfVolumeElementSets() const { return static_cast<int>(d_.sets[kVolume].size()); }

int Mesh::GetNumberOfVolumeElementsInSet(int setIndex) const {
    return numberInSet("GetNumberOfVolumeElementsInSet", kVolume, setIndex);
}

const int* Mesh::GetVolumeElementSetElements(int setIndex) const {
    return setMembers("GetVolumeElementSetElements", kVolume, setIndex, 0);
}

int Mesh::CreateVolumeElementSet(const int* volumeIndices, int count) {
    return createSet("CreateVolumeElementSet", kVolume, volumeIndices, count);
}

int Mesh::SetVolumeElementSetElements(int setIndex, const int* volumeIndices, int count) {
    return replaceSet("SetVolumeElementSetElements", kVolume, setIndex, volumeIndices, count);
}

int Mesh::GetNumberOfVertexElementsInVolumeElementSet(int setIndex) const {
    return countSetVertices("GetNumberOfVertexElementsInVolumeElementSet", kVolume, setIndex);
}

int Mesh::GetVertexElementsFromVolumeElementSet(int setIndex, int* vertexIndices, int capacity) const {
    return fillSetVertices("GetVertexElementsFromVolumeElementSet", kVolume, setIndex, vertexIndices, capacity);
}

int Mesh::DeleteVolumeElements(int setIndex) { return deleteSetElements("DeleteVolumeElements", kVolume, setIndex); }

int Mesh::DeleteVolumeElementsByIndex(const int* volumeIndices, int count) {
    return deleteElements("DeleteVolumeElementsByIndex", kVolume, volumeIndices, count);
}

// ---- Face sets ---------------------------------------------------------------

int Mesh::CreateFaceSet() {
    // A new face set starts empty and is filled one face at a time through AddFaceToSet, which
    // keeps it sorted from the beginning.
    return change("CreateFaceSet", -1, [&] {
        if (d_.faceSets.size() >= static_cast<std::size_t>(kMaxCount))
            refuse("the mesh holds as many face sets as it can number");
        d_.faceSets.emplace_back();
        return static_cast<int>(d_.faceSets.size()) - 1;
    });
}

int Mesh::GetNumberOfFaceSets() const { return static_cast<int>(d_.faceSets.size()); }

int Mesh::GetNumberOfFacesInSet(int setIndex) const {
    return query("GetNumberOfFacesInSet", -1, [&] {
        checkFaceSet(setIndex);
        return static_cast<int>(d_.faceSets[setIndex].size());
    });
}

// A refused lookup gives UNKNOWN here, while the element and number getters below give -1, a value
// that no stored face can have.
int Mesh::GetFaceSetFaceSource(int setIndex, int position) const {
    const Face* f = faceAt("GetFaceSetFaceSource", setIndex, position);
    return f ? f->source : static_cast<int>(FACE_ITEM_SOURCE::UNKNOWN);
}

int Mesh::GetFaceSetFaceElement(int setIndex, int position) const {
    const Face* f = faceAt("GetFaceSetFaceElement", setIndex, position);
    return f ? f->element : -1;
}

int Mesh::GetFaceSetFaceNumber(int setIndex, int position) const {
    const Face* f = faceAt("GetFaceSetFaceNumber", setIndex, position);
    return f ? f->number : -1;
}

// Keeps the set sorted and free of duplicates, which the binary searches here and in
// RemoveFaceFromSet depend on. Adding a face that is already there succeeds and changes nothing.
// Positions of later faces move up by one on an insertion.
int Mesh::AddFaceToSet(int setIndex, int source, int elementIndex, int faceNumber) {
    return change("AddFaceToSet", 1, [&] {
        checkFaceSet(setIndex);
        const Face face = checkedFace(source, elementIndex, faceNumber);
        auto& faces = d_.faceSets[setIndex];
        const auto at = std::lower_bound(faces.begin(), faces.end(), face);
        // The insertion point is either the face itself, if present, or the first face that sorts
        // after it, so one comparison settles whether it is a duplicate.
        if (at == faces.end() || *at != face) faces.insert(at, face);
        return 0;
    });
}

// Removing a face that is not in the set succeeds without effect, but the face must still exist in
// the mesh, because checkedFace runs first.
int Mesh::RemoveFaceFromSet(int setIndex, int source, int elementIndex, int faceNumber) {
    return change("RemoveFaceFromSet", 1, [&] {
        checkFaceSet(setIndex);
        const Face face = checkedFace(source, elementIndex, faceNumber);
        auto& faces = d_.faceSets[setIndex];
        const auto at = std::lower_bound(faces.begin(), faces.end(), face);
        if (at != faces.end() && *at == face) faces.erase(at);
        return 0;
    });
}

int Mesh::ClearFaceSet(int setIndex) {
    return change("ClearFaceSet", 1, [&] {
        checkFaceSet(setIndex);
        // Swapping with a temporary also releases the memory, which clear() on the vector would
        // keep. The set stays, with its index.
        std::vector<Face>().swap(d_.faceSets[setIndex]);
        return 0;
    });
}

// ---- Whole mesh ----------------------------------------------------------------

int Mesh::RebuildElementSetMaps() {
    return change("RebuildElementSetMaps", 1, [&] {
        // setMap builds a map only if it is stale, and the returned references are not needed.
        // Surface and volume maps are left to be built on demand.
        setMap(kVertex);
        setMap(kLine);
        return 0;
    });
}

// Returns the mesh to its empty state: elements, element sets and face sets all go. The current
// error message survives, but pointers to earlier ones do not.
void Mesh::clear() {
    error_.prune();
    // The flags must be reset along with the data; a map still marked valid would describe
    // elements that are gone.
    invalidateMaps();
    MeshData empty;
    // The old data moves into the local object and is freed on return.
    std::swap(d_, empty);
    maps_ = {};
}

// Failure gives -1 here but 1 in ExportToMSH, so callers should compare with 0 rather than with
// one particular error value.
int Mesh::ExportToOBJ(const char* filename) const {
    return query("ExportToOBJ", -1, [&] {
        writeObj(d_, filename);
        return 0;
    });
}

int Mesh::ExportToMSH(const char* filename, const MshExportOptions* options) const {
    return query("ExportToMSH", 1, [&] {
        // Null options are allowed and mean a default-constructed MshExportOptions.
        writeMsh(d_, filename, options ? *options : MshExportOptions{});
        return 0;
    });
}

// The text stays readable when a later query fails with another message, because ErrorText adds
// texts instead of overwriting them; clear ends that for all but the current one.
const char* Mesh::GetErrorMessage() const { return error_.get(); }

ILattisor* Mesh::Clone() const {
    // Only the mesh data is passed on, not the cached maps or the error texts. The caller owns the
    // result and releases it with DeleteLattisor.
    return query("Clone", static_cast<ILattisor*>(nullptr), [&]() -> ILattisor* { return new Mesh(d_); });
}

}  // namespace Lattisor::detail

// ---- Library entry points ------------------------------------------------------

namespace Lattisor {

// Returns null when there is no memory for the object instead of throwing, so callers must test
// the result before using it.
ILattisor* CreateLattisor() { return new (std::nothrow) detail::Mesh(); }

// The cast is unchecked, so the pointer must come from CreateLattisor or Clone. Null is accepted,
// as delete ignores it.
void DeleteLattisor(ILattisor* lattisor) { delete static_cast<detail::Mesh*>(lattisor); }

const char* GetLattisorVersion() { return "1"; }

const char* GetLattisorSubversion() { return "0"; }

// Writes the date as yyyymmdd with a closing zero, so the buffer must have room for 9 characters.
// "Jan  5 2024" becomes "20240105".
void GetLattisorBuildDate(char* buffer) {
    if (!buffer) return;
    // __DATE__ is "Mmm dd yyyy", the day padded with a space.
    static const char kDate[] = __DATE__;
    // Month m starts at 3 * m and only those places are compared, so a match across two names
    // cannot occur. "Mar" is found at offset 6, where m is 2, and gives month 3.
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int month = 1;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(kDate, kMonths + 3 * m, 3) == 0) month = m + 1;
    // In __DATE__ the day is at places 4 and 5 and the year at 7 to 10. A space at place 4 is a
    // one-digit day and becomes 0, which keeps the result at eight digits.
    const char text[9] = {kDate[7], kDate[8], kDate[9], kDate[10], static_cast<char>('0' + month / 10),
                          static_cast<char>('0' + month % 10), kDate[4] == ' ' ? '0' : kDate[4], kDate[5], '\0'};
    std::memcpy(buffer, text, sizeof text);
}

}  // namespace Lattisor
