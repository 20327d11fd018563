// Copies of element sets, merges of sets, and the merge of coincident vertices.
#include "Geometry.h"
#include "Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace Lattisor::detail {

namespace {

Vec3 pointOf(const double* coords, int v) { return toVec(coords + 3 * static_cast<std::size_t>(v)); }

const char* const kSetListWords[4] = {"vertex set indices", "line set indices", "surface set indices",
                                      "volume set indices"};

// Grows v by `extra` without moving what it holds later: after this, `extra`
// appends cannot throw.
template <class T>
void reserveMore(std::vector<T>& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra) v.reserve(std::max(v.capacity() + v.capacity() / 2, v.size() + extra));
}

void checkRoomFor(std::size_t existing, std::size_t extra, const char* what) {
    if (existing + extra > static_cast<std::size_t>(kMaxCount))
        refuse(cat("the result would hold more ", what, " than the mesh can number"));
}

}  // namespace

// ---- Copies ----------------------------------------------------------------------

// Copies the listed sets together. Every vertex and element that the listed
// sets hold or use is copied once, however many of the sets share it, so the
// copies share vertices and elements the way the originals do. New vertices
// and elements are appended in the order of their originals; the new sets
// are appended per kind in the order of the lists.
int Mesh::copySets(const char* operation, const int* const lists[4], const int counts[4]) {
    return change(operation, 1, [&] {
        for (int k = 0; k < 4; ++k) {
            checkList(lists[k], counts[k], kSetListWords[k]);
            for (int i = 0; i < counts[k]; ++i) checkSet(static_cast<Kind>(k), lists[k][i]);
        }
        // Everything copied, per kind ascending and once: the copies are
        // appended in that order, so an original's copy has the index
        // count + its position here. Only what is copied is visited, so a
        // copy costs what it copies, not what the mesh holds.
        std::array<std::vector<int>, 4> copied;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < counts[k]; ++i)
                for (int e : d_.sets[k][lists[k][i]]) {
                    copied[k].push_back(e);
                    d_.forEachVertex(static_cast<Kind>(k), e, [&](int v) { copied[kVertex].push_back(v); });
                }
        std::array<int, 4> firstNew{};
        for (int k = 0; k < 4; ++k) {
            std::sort(copied[k].begin(), copied[k].end());
            copied[k].erase(std::unique(copied[k].begin(), copied[k].end()), copied[k].end());
            firstNew[k] = d_.count(static_cast<Kind>(k));
            checkRoomFor(static_cast<std::size_t>(firstNew[k]), copied[k].size(), cat(kKindName[k], " elements").c_str());
            checkRoomFor(d_.sets[k].size(), static_cast<std::size_t>(counts[k]), cat(kKindName[k], " sets").c_str());
        }
        auto newIndex = [&](int k, int old) {
            const auto& list = copied[k];
            return firstNew[k] + static_cast<int>(std::lower_bound(list.begin(), list.end(), old) - list.begin());
        };
        // The new sets, built before anything changes.
        std::array<std::vector<std::vector<int>>, 4> newSets;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < counts[k]; ++i) {
                std::vector<int> members = d_.sets[k][lists[k][i]];
                for (int& m : members) m = newIndex(k, m);
                newSets[k].push_back(std::move(members));
            }
        reserveMore(d_.coords, 3 * copied[kVertex].size());
        reserveMore(d_.lines, 2 * copied[kLine].size());
        reserveMore(d_.surfaces, copied[kSurface].size());
        reserveMore(d_.volumes, copied[kVolume].size());
        for (int k = 0; k < 4; ++k) reserveMore(d_.sets[k], newSets[k].size());

        // Commit: appends into reserved room only.
        for (int v : copied[kVertex])
            for (int c = 0; c < 3; ++c) d_.coords.push_back(d_.coords[3 * static_cast<std::size_t>(v) + c]);
        for (int e : copied[kLine]) {
            const int a = newIndex(kVertex, d_.lines[2 * static_cast<std::size_t>(e)]);
            const int b = newIndex(kVertex, d_.lines[2 * static_cast<std::size_t>(e) + 1]);
            d_.lines.push_back(a);
            d_.lines.push_back(b);
        }
        for (int e : copied[kSurface]) {
            SurfaceNodes nodes = d_.surfaces[e];
            for (int& v : nodes)
                if (v >= 0) v = newIndex(kVertex, v);
            d_.surfaces.push_back(nodes);
        }
        for (int e : copied[kVolume]) {
            VolumeNodes nodes = d_.volumes[e];
            for (int& v : nodes)
                if (v >= 0) v = newIndex(kVertex, v);
            d_.volumes.push_back(nodes);
        }
        for (int k = 0; k < 4; ++k)
            for (auto& members : newSets[k]) d_.sets[k].push_back(std::move(members));
        return 0;
    });
}

int Mesh::CopyVertexElementSet(int setIndex) {
    const int* lists[4] = {&setIndex, nullptr, nullptr, nullptr};
    const int counts[4] = {1, 0, 0, 0};
    return copySets("CopyVertexElementSet", lists, counts);
}

int Mesh::CopyLineElementSet(int setIndex) {
    const int* lists[4] = {nullptr, &setIndex, nullptr, nullptr};
    const int counts[4] = {0, 1, 0, 0};
    return copySets("CopyLineElementSet", lists, counts);
}

int Mesh::CopySurfaceElementSet(int setIndex) {
    const int* lists[4] = {nullptr, nullptr, &setIndex, nullptr};
    const int counts[4] = {0, 0, 1, 0};
    return copySets("CopySurfaceElementSet", lists, counts);
}

int Mesh::CopyVolumeElementSet(int setIndex) {
    const int* lists[4] = {nullptr, nullptr, nullptr, &setIndex};
    const int counts[4] = {0, 0, 0, 1};
    return copySets("CopyVolumeElementSet", lists, counts);
}

int Mesh::CopyElementSets(int numVertexSets, const int* vertexSets, int numLineSets, const int* lineSets,
                          int numSurfaceSets, const int* surfaceSets, int numVolumeSets, const int* volumeSets) {
    const int* lists[4] = {vertexSets, lineSets, surfaceSets, volumeSets};
    const int counts[4] = {numVertexSets, numLineSets, numSurfaceSets, numVolumeSets};
    return copySets("CopyElementSets", lists, counts);
}

// ---- Set merges ------------------------------------------------------------------

// Appends one set holding every member of the given sets, each once, in the
// order first met (the first set's members in its order, then the new ones of
// the second, and so on). No element is made.
int Mesh::mergeSets(const char* operation, Kind k, int count, const int* setIndices) {
    return change(operation, -1, [&] {
        checkList(setIndices, count, kSetListWords[k]);
        for (int i = 0; i < count; ++i) checkSet(k, setIndices[i]);
        checkRoomFor(d_.sets[k].size(), 1, cat(kKindName[k], " sets").c_str());
        std::vector<char> seen(static_cast<std::size_t>(d_.count(k)), 0);
        std::vector<int> members;
        for (int i = 0; i < count; ++i)
            for (int m : d_.sets[k][setIndices[i]])
                if (!seen[m]) {
                    seen[m] = 1;
                    members.push_back(m);
                }
        reserveMore(d_.sets[k], 1);
        d_.sets[k].push_back(std::move(members));
        return 0;
    });
}

int Mesh::MergeVertexElementSets(int count, const int* setIndices) {
    return mergeSets("MergeVertexElementSets", kVertex, count, setIndices);
}
int Mesh::MergeLineElementSets(int count, const int* setIndices) {
    return mergeSets("MergeLineElementSets", kLine, count, setIndices);
}
int Mesh::MergeSurfaceElementSets(int count, const int* setIndices) {
    return mergeSets("MergeSurfaceElementSets", kSurface, count, setIndices);
}
int Mesh::MergeVolumeElementSets(int count, const int* setIndices) {
    return mergeSets("MergeVolumeElementSets", kVolume, count, setIndices);
}

// ---- Coincident vertices -----------------------------------------------------------

// Merges the candidate vertices (every vertex, or those of one vertex set)
// that lie within mergeDistance of each other. Vertices are taken in index
// order: each one not yet merged survives, keeps its position and takes every
// later candidate within the distance of it (a greedy rule: no chains, so two
// vertices farther apart than the distance never merge). Surviving vertices
// keep their order and are renumbered from 0; every element is re-pointed and
// every vertex set remapped with repeats dropped. No element is made or
// deleted, and a merge that would give an element the same vertex twice is
// refused, since such an element has no area or volume.
int Mesh::MergeCoincidentVertexElements(double mergeDistance, int vertexElementSet, int* newVertexIndices,
                                        int newVertexIndicesLength) {
    return change("MergeCoincidentVertexElements", 1, [&] {
        if (!std::isfinite(mergeDistance) || mergeDistance < 0)
            refuse(cat("the merge distance ", mergeDistance, " is not a finite number of at least 0"));
        checkList(newVertexIndices, newVertexIndicesLength, "places in the new-index list");
        const int n = d_.count(kVertex);
        std::vector<int> candidates;
        if (vertexElementSet == -1) {
            candidates.resize(static_cast<std::size_t>(n));
            for (int v = 0; v < n; ++v) candidates[v] = v;
        } else {
            checkSet(kVertex, vertexElementSet);
            candidates = d_.sets[kVertex][vertexElementSet];
            std::sort(candidates.begin(), candidates.end());
        }

        // Candidates sorted into cubic cells of at least the merge distance;
        // neighbours of a vertex lie in its cell or the 26 around it. Cells
        // grow when the coordinates span too many of them to count in 64 bits.
        const double* xyz = d_.coords.data();
        Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        for (int v : candidates) {
            const Vec3 p = pointOf(xyz, v);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const double span = candidates.empty() ? 0.0 : std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        double cell = std::max(mergeDistance, span / 1048576.0);  // at most 2^20 cells per axis
        if (!(cell > 0) || !std::isfinite(cell)) cell = 1.0;
        using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
        auto keyOf = [&](const Vec3& p) {
            return Key{static_cast<std::int64_t>(std::floor((p.x - lo.x) / cell)),
                       static_cast<std::int64_t>(std::floor((p.y - lo.y) / cell)),
                       static_cast<std::int64_t>(std::floor((p.z - lo.z) / cell))};
        };
        std::vector<std::pair<Key, int>> grid;
        grid.reserve(candidates.size());
        for (int v : candidates) grid.emplace_back(keyOf(pointOf(xyz, v)), v);
        std::sort(grid.begin(), grid.end());

        // Pairs within the distance, each kept on the side of its lower index:
        // one sweep over the sorted grid, where the run of three cells along z
        // next to a cell starts at a position that only grows, so each of the
        // nine (x, y) neighbours keeps a pointer that moves forward.
        const double d2 = mergeDistance * mergeDistance;
        std::vector<std::pair<int, int>> pairs;
        std::array<std::size_t, 9> from{};
        for (std::size_t a = 0; a < grid.size(); ++a) {
            const auto& [kx, ky, kz] = grid[a].first;
            const int v = grid[a].second;
            const Vec3 p = pointOf(xyz, v);
            for (int o = 0; o < 9; ++o) {
                const std::int64_t x = kx + o / 3 - 1, y = ky + o % 3 - 1;
                const Key low{x, y, kz - 1}, high{x, y, kz + 1};
                std::size_t& b = from[o];
                while (b < grid.size() && grid[b].first < low) ++b;
                for (std::size_t c = b; c < grid.size() && grid[c].first <= high; ++c) {
                    const int w = grid[c].second;
                    if (w <= v) continue;
                    const Vec3 q = pointOf(xyz, w) - p;
                    if (dot(q, q) <= d2) pairs.emplace_back(v, w);
                }
            }
        }
        std::sort(pairs.begin(), pairs.end());

        // survivor[v]: the vertex v merges into (itself when it survives).
        // Candidates in index order; pairs sorted by their lower index.
        std::vector<int> survivor(static_cast<std::size_t>(n));
        for (int v = 0; v < n; ++v) survivor[v] = v;
        std::vector<char> taken(static_cast<std::size_t>(n), 0);
        std::size_t next = 0;
        for (int v : candidates) {
            const std::size_t begin = next;
            while (next < pairs.size() && pairs[next].first == v) ++next;
            if (taken[v]) continue;
            taken[v] = 1;
            for (std::size_t i = begin; i < next; ++i) {
                const int w = pairs[i].second;
                if (!taken[w]) {
                    taken[w] = 1;
                    survivor[w] = v;
                }
            }
        }

        // An element must keep distinct vertices.
        auto checkDistinct = [&](const int* nodes, int count, const char* kind, std::size_t e) {
            for (int i = 0; i < count; ++i)
                for (int j = 0; j < i; ++j)
                    if (survivor[nodes[i]] == survivor[nodes[j]]) {
                        const Vec3 gap = pointOf(xyz, nodes[i]) - pointOf(xyz, nodes[j]);
                        refuse(cat("vertices ", nodes[j], " and ", nodes[i], " of ", kind, " element ", e,
                                   " would merge (they are ", norm(gap),
                                   " apart), leaving the element without area or volume; use a smaller merge "
                                   "distance"));
                    }
        };
        for (std::size_t e = 0; e < d_.lines.size() / 2; ++e) checkDistinct(&d_.lines[2 * e], 2, "line", e);
        for (std::size_t e = 0; e < d_.surfaces.size(); ++e)
            checkDistinct(d_.surfaces[e].data(), surfaceVertexCount(d_.surfaces[e]), "surface", e);
        for (std::size_t e = 0; e < d_.volumes.size(); ++e)
            checkDistinct(d_.volumes[e].data(), volumeVertexCount(d_.volumes[e]), "volume", e);

        // Survivors keep their order: a monotone renumbering.
        std::vector<int> mapping(static_cast<std::size_t>(n));
        int kept = 0;
        for (int v = 0; v < n; ++v) mapping[v] = survivor[v] == v ? kept++ : -1;
        for (int v = 0; v < n; ++v) mapping[v] = mapping[survivor[v]];
        std::vector<char> seen(static_cast<std::size_t>(kept), 0);

        // Commit: in place, nothing below allocates.
        if (kept < n) {
            for (int v = 0; v < n; ++v)
                if (survivor[v] == v && mapping[v] != v)
                    for (std::size_t c = 0; c < 3; ++c)
                        d_.coords[3 * static_cast<std::size_t>(mapping[v]) + c] =
                            d_.coords[3 * static_cast<std::size_t>(v) + c];
            d_.coords.resize(3 * static_cast<std::size_t>(kept));
            for (int& v : d_.lines) v = mapping[v];
            for (auto& s : d_.surfaces)
                for (int& v : s)
                    if (v >= 0) v = mapping[v];
            for (auto& e : d_.volumes)
                for (int& v : e)
                    if (v >= 0) v = mapping[v];
            for (auto& set : d_.sets[kVertex]) {
                std::size_t kept = 0;
                for (int m : set) {
                    const int to = mapping[m];
                    if (seen[to]) continue;
                    seen[to] = 1;
                    set[kept++] = to;
                }
                set.resize(kept);
                for (int m : set) seen[m] = 0;
            }
        }
        const int written = std::min(n, newVertexIndicesLength);
        for (int v = 0; v < written; ++v) newVertexIndices[v] = mapping[v];
        return 0;
    });
}

}  // namespace Lattisor::detail
