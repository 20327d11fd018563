/*
 * Finds the faces of a volume element list that are left without an equal partner, and the
 * distinct edges of such a list. Elements are read through ElementList, their faces or edges are
 * bucketed by smallest vertex index with a counting sort, and equal entries are then matched
 * inside each bucket. Results go into process-wide caches keyed by a hash of the list's
 * connectivity, so a repeated query costs a hashing pass instead of a new search. A boundary face
 * is a pair of list position and local face number, which CollectBoundaryFaceNodes turns back into
 * vertex indices.
 */
#include "document/VolumeBoundary.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

using Lattisor::ILattisor;

namespace {

// Local faces as positions in the element's node list; -1 ends a triangle.
constexpr std::int32_t kBrickFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                            {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
constexpr std::int32_t kWedgeFaces[5][4] = {{0, 2, 1, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
constexpr std::int32_t kTetraFaces[4][4] = {{0, 2, 1, -1}, {0, 1, 3, -1}, {1, 2, 3, -1}, {2, 0, 3, -1}};

// Local edges as pairs of positions.
constexpr std::int32_t kBrickEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr std::int32_t kWedgeEdges[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}};
constexpr std::int32_t kTetraEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// The element behind one list entry, or none when the entry is skipped.
struct UsedElement {
    bool used = false;
    std::int32_t element = -1;
    std::int32_t type = -1;
    const std::int32_t* nodes = nullptr;  // null when the element has no node list
};

// Walks the list (every volume element when it is null) and calls
// f(position, UsedElement) for every entry.
class ElementList {
public:
    // A null list stands for all volume elements and count is then ignored; a negative count reads
    // as 0. Without a library both totals are 0, so At marks its entry unused before it would call
    // the library.
    ElementList(const ILattisor* library, const std::int32_t* elements, std::int32_t count)
        : library_(library), elements_(elements) {
        volumeCount_ = library ? library->GetNumberOfVolumeElements() : 0;
        length_ = elements ? std::max<std::int32_t>(count, 0) : volumeCount_;
        vertexCount_ = library ? library->GetNumberOfVertexElements() : 0;
    }

    std::int32_t Length() const { return length_; }
    std::int32_t VertexCount() const { return vertexCount_; }

    // Requires i in 0 .. Length() - 1, as the caller's array is read unchecked. An element index
    // out of range gives an unused entry instead of shortening the list, so positions keep
    // matching the caller's array.
    UsedElement At(std::int32_t i) const {
        UsedElement u;
        u.element = elements_ ? elements_[i] : i;
        if (u.element < 0 || u.element >= volumeCount_) return u;
        u.used = true;
        u.type = library_->GetVolumeElementType(u.element);
        u.nodes = library_->GetVolumeElementDefinition(u.element);
        return u;
    }

    template <class F>
    void ForEach(F&& f) const {
        for (std::int32_t i = 0; i < length_; ++i) f(i, At(i));
    }

private:
    const ILattisor* library_;
    const std::int32_t* elements_;
    std::int32_t volumeCount_ = 0;
    std::int32_t length_ = 0;
    std::int32_t vertexCount_ = 0;
};

bool IsKnownType(std::int32_t type) { return type == 0 || type == 1 || type == 2; }

// Types 0, 1 and 2 are brick, wedge and tetra; an unknown type has no edges, which keeps it out of
// the loop in ComputeEdges.
int EdgeCount(std::int32_t type) { return type == 0 ? 12 : type == 1 ? 9 : type == 2 ? 6 : 0; }

// Requires k below EdgeCount(type). Types other than 0 and 1 fall through to the tetra table.
const std::int32_t* EdgeAt(std::int32_t type, int k) {
    return type == 0 ? kBrickEdges[k] : type == 1 ? kWedgeEdges[k] : kTetraEdges[k];
}

// Seeds the list hash and is added in each Mix step, so that mixing a zero into a zero hash still
// changes it.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;

// Depends on the order of the calls, which the key needs: cached faces are list positions, so the
// same elements in another order must not share an entry.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + kGolden + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// ---- The process-wide caches -------------------------------------------------

using FaceList = std::vector<std::pair<std::int32_t, std::int32_t>>;
using EdgeList = std::vector<std::int32_t>;

// Cached lists are immutable once stored and shared by pointer, so that the
// lock is held only to look up or replace a pointer, never while a list is
// copied.
struct FaceSlot {
    VolumeListKey key;
    // Null until the slot is first filled, so a key match on an unfilled slot still reads as a
    // miss.
    std::shared_ptr<const FaceList> faces;
    // The use counter at the last hit or store. An unfilled slot has 0 and is therefore replaced
    // before a filled one.
    std::uint64_t lastUse = 0;
};

struct Caches {
    std::mutex mutex;  // guards the four slots and the use counter
    FaceSlot faceSlots[3];
    std::uint64_t useCounter = 0;
    VolumeListKey edgeKey;
    std::shared_ptr<const EdgeList> edges;

    // Atomic because they are counted without holding the mutex.
    std::atomic<std::uint64_t> faceHits{0}, faceMisses{0}, edgeHits{0}, edgeMisses{0};
};

Caches& TheCaches() {
    static Caches caches;
    return caches;
}

// The returned pointer shares ownership, so the caller can copy the list after the lock is gone,
// even if another thread replaces the slot meanwhile.
std::shared_ptr<const FaceList> LookUpFaces(const VolumeListKey& key) {
    Caches& c = TheCaches();
    std::lock_guard lock(c.mutex);
    for (FaceSlot& slot : c.faceSlots) {
        if (slot.key == key) {
            slot.lastUse = ++c.useCounter;
            return slot.faces;
        }
    }
    return nullptr;
}

// Replaces the least recently used slot. With lastUse values 5, 3 and 7 the second slot is taken
// and gets 8.
void StoreFaces(const VolumeListKey& key, std::shared_ptr<const FaceList> faces) {
    Caches& c = TheCaches();
    std::unique_lock lock(c.mutex);
    FaceSlot* oldest = &c.faceSlots[0];
    for (FaceSlot& slot : c.faceSlots)
        if (slot.lastUse < oldest->lastUse) oldest = &slot;
    oldest->key = key;
    oldest->faces.swap(faces);  // the list replaced is freed after the lock is released
    oldest->lastUse = ++c.useCounter;
    lock.unlock();
}

// Sorts 3 or 4 values ascending (small fixed sorting network).
inline void SortFace(std::int32_t v[4], int n) {
    auto order = [&](int a, int b) {
        if (v[b] < v[a]) std::swap(v[a], v[b]);
    };
    if (n == 3) {
        order(0, 1), order(1, 2), order(0, 1);
    } else {
        order(0, 1), order(2, 3), order(0, 2), order(1, 3), order(1, 2);
    }
}

// One face in a bucket: its indices after the smallest, where it comes from,
// and whether it has been paired with an equal face.
struct BucketFace {
    // The third entry is -1 for a triangle. A quad has a nonnegative index there, so the two never
    // compare equal.
    std::int32_t other[3];
    // Position in the element list, not the element index.
    std::int32_t position;
    std::uint8_t face;
    std::uint8_t paired;
};

// The smallest index is not compared, so both faces must come from the same bucket, where it is
// equal by construction.
bool SameOthers(const BucketFace& a, const BucketFace& b) {
    return a.other[0] == b.other[0] && a.other[1] == b.other[1] && a.other[2] == b.other[2];
}

// Pairs off equal faces of one bucket two by two in bucket order: each face
// not yet paired is paired with the next unpaired equal face after it. A small
// bucket is scanned directly; a large one (a vertex that many elements share)
// is sorted by indices and bucket order first, which gives the same pairs
// without the quadratic scan.
void PairBucket(BucketFace* begin, BucketFace* end, std::vector<std::int32_t>& scratch) {
    const std::ptrdiff_t n = end - begin;
    if (n < 2) return;
    if (n <= 32) {
        // With three equal faces A, B, C, A takes B and C stays unpaired, so C is later reported
        // as a boundary face.
        for (BucketFace* a = begin; a != end; ++a) {
            if (a->paired) continue;
            for (BucketFace* b = a + 1; b != end; ++b) {
                if (!b->paired && SameOthers(*a, *b)) {
                    a->paired = b->paired = 1;
                    break;
                }
            }
        }
        return;
    }
    // Positions are sorted rather than the faces themselves, because ComputeBoundaryFaces emits
    // the unpaired faces in bucket order. The vector is passed in so that its storage is reused
    // from bucket to bucket.
    scratch.resize(static_cast<std::size_t>(n));
    for (std::ptrdiff_t i = 0; i < n; ++i) scratch[i] = static_cast<std::int32_t>(i);
    std::sort(scratch.begin(), scratch.end(), [&](std::int32_t x, std::int32_t y) {
        const BucketFace& a = begin[x];
        const BucketFace& b = begin[y];
        if (a.other[0] != b.other[0]) return a.other[0] < b.other[0];
        if (a.other[1] != b.other[1]) return a.other[1] < b.other[1];
        if (a.other[2] != b.other[2]) return a.other[2] < b.other[2];
        // std::sort is not stable; this tie-break puts equal faces in bucket order, so the
        // neighbours paired below are the ones the direct scan would pair.
        return x < y;
    });
    for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
        BucketFace& a = begin[scratch[i]];
        BucketFace& b = begin[scratch[i + 1]];
        if (SameOthers(a, b)) {
            a.paired = b.paired = 1;
            // Steps over the partner, so a run of three equal faces gives one pair and leaves the
            // last one over.
            ++i;
        }
    }
}

// Calls f(position, face number, sorted nodes, node count) for every face of
// every used element whose smallest node lies in 0 .. vertex count - 1.
template <class F>
void ForEachFace(const ElementList& list, F&& f) {
    const std::int32_t vertexCount = list.VertexCount();
    list.ForEach([&](std::int32_t i, const UsedElement& u) {
        if (!u.used || !u.nodes || !IsKnownType(u.type)) return;
        const int faces = VolumeElementFaceCount(u.type);
        for (int face = 0; face < faces; ++face) {
            std::int32_t v[4];
            const int n = GetVolumeElementFaceNodes(u.type, u.nodes, face, v);
            SortFace(v, n);
            // Only the smallest index serves as a bucket number and needs this check; the larger
            // ones are merely compared.
            if (v[0] < 0 || v[0] >= vertexCount) continue;
            f(i, face, v, n);
        }
    });
}

// Walks the faces twice, first to size the buckets and then to fill them. Both passes must visit
// the same faces, which is why they share ForEachFace and its filters.
FaceList ComputeBoundaryFaces(const ElementList& list) {
    const auto vertexCount = static_cast<std::size_t>(list.VertexCount());
    // Counting sort by smallest index: count, then place, in list order and
    // face order within a bucket.
    std::vector<std::int64_t> start(vertexCount + 1, 0);
    // Counting one place higher makes the running sum below leave in start[k] the first slot of
    // bucket k. Bucket sizes 2, 0, 3 give start = 0, 2, 2, 5, and the last entry is the total.
    ForEachFace(list, [&](std::int32_t, int, const std::int32_t* v, int) { ++start[v[0] + 1]; });
    for (std::size_t k = 0; k < vertexCount; ++k) start[k + 1] += start[k];

    std::vector<BucketFace> faces(static_cast<std::size_t>(start[vertexCount]));
    {
        // A moving copy of the bucket starts: filling advances it, while start itself is still
        // needed for the bucket bounds in the pairing loop.
        std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
        ForEachFace(list, [&](std::int32_t i, int face, const std::int32_t* v, int n) {
            BucketFace& b = faces[fill[v[0]]++];
            b.other[0] = v[1];
            b.other[1] = v[2];
            b.other[2] = n == 4 ? v[3] : -1;
            b.position = i;
            b.face = static_cast<std::uint8_t>(face);
            b.paired = 0;
        });
    }

    std::vector<std::int32_t> scratch;
    std::size_t unpaired = 0;
    for (std::size_t k = 0; k < vertexCount; ++k) {
        BucketFace* first = faces.data() + start[k];
        BucketFace* last = faces.data() + start[k + 1];
        PairBucket(first, last, scratch);
        for (BucketFace* f = first; f != last; ++f) unpaired += f->paired ? 0 : 1;
    }

    FaceList out;
    out.reserve(unpaired);
    // The result is ordered by smallest vertex index, then by list position, then by face number,
    // not by list position alone.
    for (const BucketFace& f : faces)
        if (!f.paired) out.emplace_back(f.position, static_cast<std::int32_t>(f.face));
    return out;
}

// Returns a flat list of index pairs, lower before higher, with each distinct edge once, ordered
// by the lower and then the higher index.
EdgeList ComputeEdges(const ElementList& list) {
    const std::int32_t vertexCount = list.VertexCount();
    const auto buckets = static_cast<std::size_t>(vertexCount);
    auto forEachEdge = [&](auto&& f) {
        list.ForEach([&](std::int32_t, const UsedElement& u) {
            if (!u.used || !u.nodes) return;
            const int edges = EdgeCount(u.type);
            for (int k = 0; k < edges; ++k) {
                const std::int32_t* e = EdgeAt(u.type, k);
                const std::int32_t a = u.nodes[e[0]];
                const std::int32_t b = u.nodes[e[1]];
                const std::int32_t lower = std::min(a, b);
                const std::int32_t higher = std::max(a, b);
                // Unlike for faces, both ends must be in range, since both are handed out as
                // vertex indices.
                if (lower >= 0 && higher < vertexCount) f(lower, higher);
            }
        });
    };
    std::vector<std::int64_t> start(buckets + 1, 0);
    // The same counting sort as for faces, but only the higher index is stored; the bucket number
    // supplies the lower one.
    forEachEdge([&](std::int32_t lower, std::int32_t) { ++start[lower + 1]; });
    for (std::size_t k = 0; k < buckets; ++k) start[k + 1] += start[k];
    std::vector<std::int32_t> higher(static_cast<std::size_t>(start[buckets]));
    {
        std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
        forEachEdge([&](std::int32_t lower, std::int32_t h) { higher[fill[lower]++] = h; });
    }

    // Each bucket sorted; an index equal to the one before it is a repeat.
    std::size_t unique = 0;
    for (std::size_t k = 0; k < buckets; ++k) {
        auto first = higher.begin() + start[k];
        auto last = higher.begin() + start[k + 1];
        std::sort(first, last);
        // The test for the bucket's first entry comes before h[-1], which would otherwise read the
        // previous bucket or before the array.
        for (auto h = first; h != last; ++h) unique += (h == first || *h != h[-1]) ? 1 : 0;
    }
    EdgeList out;
    out.reserve(2 * unique);
    for (std::size_t k = 0; k < buckets; ++k) {
        const std::int32_t* first = higher.data() + start[k];
        const std::int32_t* last = higher.data() + start[k + 1];
        // Bucket 4 holding 9, 7, 9, 5 has been sorted to 5, 7, 9, 9 and gives the pairs (4, 5),
        // (4, 7) and (4, 9).
        for (const std::int32_t* h = first; h != last; ++h) {
            if (h != first && *h == h[-1]) continue;
            out.push_back(static_cast<std::int32_t>(k));
            out.push_back(*h);
        }
    }
    return out;
}

}  // namespace

// Returns 0 for an unknown type, so loops over the faces skip such an element.
int VolumeElementFaceCount(int type) { return type == 0 ? 6 : type == 1 ? 5 : type == 2 ? 4 : 0; }

// Requires a known type and a face below VolumeElementFaceCount(type); neither is checked. The
// nodes keep the table's order, so comparing faces needs SortFace first. Face 3 of a wedge with
// nodes 10 to 15 uses positions 1, 2, 5, 4 and gives 11, 12, 15, 14.
int GetVolumeElementFaceNodes(std::int32_t type, const std::int32_t* nodes, std::int32_t face, std::int32_t out[4]) {
    const std::int32_t* local = type == 0 ? kBrickFaces[face] : type == 1 ? kWedgeFaces[face] : kTetraFaces[face];
    const int n = local[3] < 0 ? 3 : 4;
    for (int k = 0; k < n; ++k) out[k] = nodes[local[k]];
    if (n == 3) out[3] = -1;
    return n;
}

// Hashes element indices and node lists but no coordinates, so moving vertices keeps the key
// valid, while a changed connectivity or list order leads to a new one. The library pointer is not
// part of it.
VolumeListKey ComputeVolumeListKey(const ILattisor* library, const std::int32_t* elements, std::int32_t count) {
    const ElementList list(library, elements, count);
    std::uint64_t h = kGolden;
    list.ForEach([&](std::int32_t, const UsedElement& u) {
        if (!u.used) {
            // An unused entry still enters the hash because it shifts the positions after it. The
            // marker's low byte is 255, whereas a used entry has 4, 6 or 8 there, so the two
            // cannot be confused.
            h = Mix(h, 0xFFFFFFFFULL);
            return;
        }
        const int n = u.type == 0 ? 8 : u.type == 1 ? 6 : 4;
        // Element 5 as a brick is mixed in as 5 * 256 + 8 = 1288.
        h = Mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(u.element)) << 8) |
                       static_cast<std::uint64_t>(n));
        if (!u.nodes) return;
        // The node count is 8, 6 or 4, so taking nodes in twos leaves none out. The cast to 32
        // unsigned bits stops a negative index from spreading into the other half of the word.
        for (int j = 0; j + 1 < n; j += 2)
            h = Mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(u.nodes[j])) << 32) |
                           static_cast<std::uint64_t>(static_cast<std::uint32_t>(u.nodes[j + 1])));
    });
    return VolumeListKey{h, list.Length(), list.VertexCount()};
}

// Replaces the contents of out, which stays empty without a library, elements or vertices.
void FindBoundaryFaces(const ILattisor* library, const std::int32_t* elements, std::int32_t count, FaceList& out) {
    out.clear();
    if (!library) return;
    const ElementList list(library, elements, count);
    if (list.Length() < 1 || list.VertexCount() < 1) return;

    Caches& caches = TheCaches();
    // Recomputed on each call, so connectivity changed in place in the library is noticed without
    // anyone having to invalidate the cache.
    const VolumeListKey key = ComputeVolumeListKey(library, elements, count);
    if (auto cached = LookUpFaces(key)) {
        caches.faceHits.fetch_add(1, std::memory_order_relaxed);
        out.assign(cached->begin(), cached->end());
        return;
    }
    caches.faceMisses.fetch_add(1, std::memory_order_relaxed);
    // Computed without holding the cache mutex, so other threads can keep using the caches during
    // a long search.
    auto computed = std::make_shared<const FaceList>(ComputeBoundaryFaces(list));
    // Must come before the move below, which leaves computed null.
    out.assign(computed->begin(), computed->end());
    StoreFaces(key, std::move(computed));
}

// Writes three indices per triangle and four per quad. Owners are positions in elements, not
// element indices: the quad starting at quadNodes[4 * q] belongs to elements[quadOwners[q]].
void CollectBoundaryFaceNodes(const ILattisor* library, std::vector<std::int32_t>& triangleNodes,
                              std::vector<std::int32_t>& quadNodes, std::vector<std::int32_t>& triangleOwners,
                              std::vector<std::int32_t>& quadOwners, const std::vector<std::int32_t>& elements) {
    triangleNodes.clear();
    quadNodes.clear();
    triangleOwners.clear();
    quadOwners.clear();
    // An empty vector has to stop here: its data() may be null, which FindBoundaryFaces would take
    // to mean all volume elements. The upper limit keeps the conversion to a 32-bit count exact.
    if (elements.empty() || elements.size() > static_cast<std::size_t>(INT32_MAX)) return;
    const auto count = static_cast<std::int32_t>(elements.size());
    FaceList faces;
    FindBoundaryFaces(library, elements.data(), count, faces);
    if (faces.empty()) return;
    const ElementList list(library, elements.data(), count);
    for (const auto& [i, face] : faces) {
        // The pairs may come from the cache, which matches by hash, so each is checked against the
        // present list before it indexes the list or the face tables.
        if (i < 0 || i >= count) continue;
        const UsedElement u = list.At(i);
        if (!u.used || !u.nodes || !IsKnownType(u.type) || face < 0 || face >= VolumeElementFaceCount(u.type))
            continue;
        std::int32_t v[4];
        if (GetVolumeElementFaceNodes(u.type, u.nodes, face, v) == 3) {
            triangleNodes.insert(triangleNodes.end(), v, v + 3);
            triangleOwners.push_back(i);
        } else {
            quadNodes.insert(quadNodes.end(), v, v + 4);
            quadOwners.push_back(i);
        }
    }
}

// Appends to out and keeps what it already holds, unlike FindBoundaryFaces. Without a library,
// elements or vertices, out is left as it was.
void CollectVolumeElementEdges(const ILattisor* library, const std::int32_t* elements, std::int32_t count,
                               std::vector<std::int32_t>& out) {
    if (!library) return;
    const ElementList list(library, elements, count);
    if (list.Length() < 1 || list.VertexCount() < 1) return;

    Caches& caches = TheCaches();
    const VolumeListKey key = ComputeVolumeListKey(library, elements, count);
    std::shared_ptr<const EdgeList> cached;
    {
        std::lock_guard lock(caches.mutex);
        // There is a single edge slot, so alternating between two lists recomputes the edges each
        // time. Before the first store the pointer is null, which leads to the computation below.
        if (caches.edgeKey == key) cached = caches.edges;
    }
    if (cached) {
        caches.edgeHits.fetch_add(1, std::memory_order_relaxed);
        out.insert(out.end(), cached->begin(), cached->end());
        return;
    }
    caches.edgeMisses.fetch_add(1, std::memory_order_relaxed);
    auto computed = std::make_shared<const EdgeList>(ComputeEdges(list));
    // Copied before the swap below, after which computed holds the list that was replaced.
    out.insert(out.end(), computed->begin(), computed->end());
    std::unique_lock lock(caches.mutex);
    caches.edgeKey = key;
    caches.edges.swap(computed);  // the list replaced is freed after the lock is released
    lock.unlock();
}

// Each counter is read on its own without the mutex, so while other threads run queries the four
// numbers need not belong to the same moment.
VolumeCacheStats GetVolumeCacheStats() {
    const Caches& c = TheCaches();
    return VolumeCacheStats{c.faceHits.load(), c.faceMisses.load(), c.edgeHits.load(), c.edgeMisses.load()};
}
