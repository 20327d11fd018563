// The stress results of a structural run: von Mises stress and the stress
// components on the display faces, with the values at every corner point
// averaged over the elements that meet at a node (shells only across folds
// below the join angle, never across kinds or properties), and the table of
// stress extremes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "tasks/TasksItem.h"

namespace {

// The components come in the order 11, 22, 33, 12, 13, 23. The squares are formed in double, where
// large stresses do not overflow as they could in float. A pure tension of 100 gives 100, a pure
// shear of 100 gives 173.2.
float VonMises(const float* s) {
    const double a = s[0] - s[1], b = s[1] - s[2], c = s[2] - s[0];
    return static_cast<float>(
        std::sqrt((a * a + b * b + c * c) / 2.0 + 3.0 * (double(s[3]) * s[3] + double(s[4]) * s[4] + double(s[5]) * s[5])));
}

// Elements at one node whose stresses are averaged together. The group owns the n slots from
// firstSlot on, one for each point an element has at the node. The direction is the unit shell
// normal or beam axis of the element that opened the group, and it does not change as others join.
struct Group {
    int n = 0;
    bool hasDirection = false;
    double direction[3] = {0, 0, 0};
    int firstSlot = 0;
};

// An element of -1 marks that nothing is recorded yet, so the first value is taken even when a
// maximum is negative. The point counts from the element's own first point.
struct Extreme {
    float value = 0.0f;
    int element = -1;
    int point = -1;
};

const char* const kComponentNames[6] = {"Stress 11", "Stress 22", "Stress 33", "Stress 12", "Stress 13", "Stress 23"};

}  // namespace

// Points, face corners and averaging groups do not depend on the load case, so they are worked out
// once, and only the loop over the cases reads stresses. Without the solver, the topology or the
// display faces no result is added.
void TasksItem::AddStressResults(const std::string& prefix, const ResultCaseList& caseList, int cases,
                                 ZELTO::ZELTO_ANALYSIS_TYPE type, bool vonMises, bool components, bool extremes) {
    if (!vonMises && !components && !extremes) return;
    if (!feSolver || !stressTopology || !faceCorners || !faceCornerCounts || !faceElements || cases <= 0) return;
    const StressTopology& topo = *stressTopology;
    const int elements = static_cast<int>(topo.kinds.size());
    const int faces = static_cast<int>(faceCornerCounts->size());
    // The coordinates serve only the directions of shells and beams. Without them no element has a
    // direction, and the join angle then separates nothing.
    const std::vector<float>* xyz = runGeometry ? &runGeometry->vertexCoordinates
                                    : preparedGeometry ? &preparedGeometry->vertexCoordinates
                                                       : nullptr;

    // 1. Stress points of every element, numbered in element order.
    std::vector<int> pointStart(elements + 1, 0), nodeCount(elements, 0);
    bool hasSurfaceOrSolid = false, hasSolid = false;
    // A running sum gives element e the points from pointStart[e] up to, not including,
    // pointStart[e + 1]. Point counts of 4, 0 and 8 give the starts 0, 4, 4 and 12. The node count
    // is the position of the last filled entry among the element's eight.
    for (int e = 0; e < elements; ++e) {
        const int points = topo.kinds[e] != 0 ? std::max(0, feSolver->getNumStressPoints(e)) : 0;
        pointStart[e + 1] = pointStart[e] + points;
        for (int k = 0; k < 8; ++k)
            if (topo.elementNodes[e * 8 + k] >= 0) nodeCount[e] = k + 1;
        hasSurfaceOrSolid = hasSurfaceOrSolid || topo.kinds[e] == 1 || topo.kinds[e] == 3;
        hasSolid = hasSolid || topo.kinds[e] == 3;
    }
    const int totalPoints = pointStart[elements];

    // 2. Corner points of the display faces.
    std::vector<std::int32_t> pointOffsets(faces + 1, 0);
    std::vector<int> cornerPoints;
    for (int f = 0; f < faces; ++f) {
        const int e = (*faceElements)[f];
        if (e >= 0 && e < elements) {
            // A face of a solid takes only the points at its own corners, looked up in four
            // entries per face. For the other kinds the face stands for the whole element and
            // takes all its points. A face without a valid element gets an empty range in
            // pointOffsets.
            if (topo.kinds[e] == 3) {
                for (int k = 0; k < (*faceCornerCounts)[f]; ++k) {
                    const int local = f * 4 + k < static_cast<int>(topo.faceCornerLocals.size()) ? topo.faceCornerLocals[f * 4 + k] : -1;
                    if (local >= 0 && pointStart[e] + local < pointStart[e + 1]) cornerPoints.push_back(pointStart[e] + local);
                }
            } else {
                for (int p = pointStart[e]; p < pointStart[e + 1]; ++p) cornerPoints.push_back(p);
            }
        }
        pointOffsets[f + 1] = static_cast<int>(cornerPoints.size());
    }
    const std::size_t perCase = cornerPoints.size();

    // 3. Averaging groups: one slot per point of a node and group.
    const double cosine = std::cos(std::clamp(thickJoinAngle.load(), 0.0, 90.0) * 3.14159265358979323846 / 180.0);
    // One entry for each node, kind and property, holding several groups where the surface folds
    // more sharply than the join angle. At 40 degrees the cosine is 0.766: normals 30 degrees
    // apart (0.866) join, normals 60 degrees apart (0.5) do not.
    std::unordered_map<std::uint64_t, std::vector<Group>> groups;
    // A slot of -1 means that the point is not averaged and keeps its own value.
    std::vector<int> slotOf(totalPoints, -1);
    std::vector<int> signOf(totalPoints, 1);
    int slots = 0;
    auto vertex = [&](int v, int k) { return xyz && v >= 0 && std::size_t(3 * v + k) < xyz->size() ? double((*xyz)[3 * v + k]) : 0.0; };
    for (int e = 0; e < elements; ++e) {
        const int points = pointStart[e + 1] - pointStart[e];
        const int nodes = nodeCount[e];
        if (points == 0 || nodes == 0) continue;
        const int kind = topo.kinds[e];
        const int* en = &topo.elementNodes[e * 8];
        // Points per node: a shell of four nodes with 8 points has 2 at each. With fewer points
        // than nodes the division gives 0, and the element stays out of the averaging.
        const int n = kind == 3 ? 1 : points / nodes;
        if (n <= 0) continue;
        double d[3] = {0, 0, 0};
        bool hasDirection = false;
        if (kind == 1 || kind == 2) {
            double a[3], b[3];
            for (int k = 0; k < 3; ++k) {
                if (kind == 2) {
                    d[k] = vertex(en[1], k) - vertex(en[0], k);
                } else if (nodes == 3) {
                    a[k] = vertex(en[1], k) - vertex(en[0], k);
                    b[k] = vertex(en[2], k) - vertex(en[0], k);
                } else {
                    // The diagonals take in all four corners, so a warped quadrilateral still gets
                    // one normal for the whole element.
                    a[k] = vertex(en[2], k) - vertex(en[0], k);
                    b[k] = vertex(en[3], k) - vertex(en[1], k);
                }
            }
            if (kind == 1) {
                d[0] = a[1] * b[2] - a[2] * b[1];
                d[1] = a[2] * b[0] - a[0] * b[2];
                d[2] = a[0] * b[1] - a[1] * b[0];
            }
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // An element of no length or area keeps hasDirection false and joins the first group
            // with the same number of points.
            if (length > 0) {
                for (double& x : d) x /= length;
                hasDirection = true;
            }
        }
        for (int j = 0; j < nodes; ++j) {
            // The kind sits from bit 56 up, the low 24 bits of the group key below it and the node
            // in the low 32 bits. Kind 1, key 5 and node 7 give 0x0100000500000007.
            const std::uint64_t key =
                ((std::uint64_t(kind) << 24) ^ (std::uint64_t(std::uint32_t(topo.groupKeys[e])) & 0xFFFFFFu)) << 32 ^
                std::uint64_t(std::uint32_t(en[j]));
            std::vector<Group>& list = groups[key];
            Group* group = nullptr;
            bool flipped = false;
            // The first group that fits is taken, and the comparison is with the element that
            // opened it. At a join angle of 40 degrees, normals at 0, 30 and 60 degrees met in
            // that order make two groups: the second joins the first, the third opens its own.
            for (Group& g : list) {
                if (g.n != n) continue;
                if (!hasDirection || !g.hasDirection) {
                    group = &g;
                    break;
                }
                const double dot = g.direction[0] * d[0] + g.direction[1] * d[1] + g.direction[2] * d[2];
                // A shell's normal turns round with its node order, so opposite normals still
                // count as one surface and the reversal is remembered. Beams must run the same way
                // to be averaged.
                if (kind == 1 ? std::fabs(dot) >= cosine : dot >= cosine) {
                    group = &g;
                    flipped = kind == 1 && dot < 0;
                    break;
                }
            }
            if (!group) {
                Group g;
                g.n = n;
                g.hasDirection = hasDirection;
                for (int k = 0; k < 3; ++k) g.direction[k] = d[k];
                g.firstSlot = slots;
                slots += n;
                list.push_back(g);
                // This pointer holds only until the list grows again, so it is used for the
                // current node and then dropped.
                group = &list.back();
            }
            for (int k = 0; k < n; ++k) {
                const int p = pointStart[e] + j * n + k;
                if (p >= pointStart[e + 1]) break;
                // The first point of a reversed shell lies on the side of its neighbour's second,
                // so the two change places: point 0 goes to firstSlot + 1. The sign is kept for
                // the shears.
                const bool swap = flipped && n == 2;
                slotOf[p] = group->firstSlot + (swap ? 1 - k : k);
                signOf[p] = swap ? -1 : 1;
            }
        }
    }

    // 4. The result objects.
    auto newField = [&](const std::string& name, bool withMinimum) {
        auto field = std::make_shared<FieldResult>();
        field->name = prefix + name;
        field->cases = caseList;
        field->elementNodes = *faceCorners;
        field->elementNodeCounts = *faceCornerCounts;
        field->elementIndices = *faceElements;
        // Face values take four places for each face and case, also on triangles. Point values
        // take one place for each corner point and case.
        field->values.assign(std::size_t(faces) * 4 * cases, 0.0f);
        if (withMinimum) field->secondValues.assign(std::size_t(faces) * 4 * cases, 0.0f);
        field->pointOffsets = pointOffsets;
        field->pointValues.assign(perCase * cases, 0.0f);
        field->pointSecondValues.assign(perCase * cases, 0.0f);
        return field;
    };
    std::shared_ptr<FieldResult> vm = vonMises ? newField("Von Mises Stress", false) : nullptr;
    std::shared_ptr<FieldResult> comp[6];
    // Components that none of the elements can have get no field: beams alone give 11, 12 and 13,
    // shells add 22 and 23, solids add 33.
    bool exists[6] = {true, hasSurfaceOrSolid, hasSolid, true, true, hasSurfaceOrSolid};
    if (components)
        for (int k = 0; k < 6; ++k)
            if (exists[k]) comp[k] = newField(kComponentNames[k], true);

    auto table = std::make_shared<TableResult>();
    table->title = prefix + "Stress Extremes";
    table->categoryPath = "Structural/Stress";
    table->columnLabels = {"Value", "Element", "Element node", "Point"};

    std::vector<float> nodeValues(std::size_t(totalPoints) * 6), pointValues(std::size_t(totalPoints) * 6);
    std::vector<double> sums(std::size_t(slots) * 6);
    std::vector<int> counts(slots);
    for (int c = 0; c < cases; ++c) {
        // The buffers are reused from case to case, so they are cleared lest a stress of the case
        // before remain.
        std::fill(nodeValues.begin(), nodeValues.end(), 0.0f);
        std::fill(pointValues.begin(), pointValues.end(), 0.0f);
        for (int e = 0; e < elements; ++e) {
            if (pointStart[e + 1] == pointStart[e]) continue;
            // With true the solver gives the values at the nodes, which feed the corners and
            // averages. With false it gives those at the stress points, which feed the extremes
            // and the face ranges and are read only when one of these is wanted.
            feSolver->getStressAtPoints(e, c, true, &nodeValues[std::size_t(pointStart[e]) * 6], type);
            if (components || extremes)
                feSolver->getStressAtPoints(e, c, false, &pointValues[std::size_t(pointStart[e]) * 6], type);
        }
        // a. Extremes over the stress points.
        Extreme vmMax, maxima[6], minima[6];
        if (extremes)
            for (int e = 0; e < elements; ++e)
                for (int p = pointStart[e]; p < pointStart[e + 1]; ++p) {
                    const float* s = &pointValues[std::size_t(p) * 6];
                    const float v = VonMises(s);
                    // The comparison is strict, so among equal values the first point met is kept.
                    if (vmMax.element < 0 || v > vmMax.value) vmMax = {v, e, p - pointStart[e]};
                    for (int k = 0; k < 6; ++k) {
                        if (maxima[k].element < 0 || s[k] > maxima[k].value) maxima[k] = {s[k], e, p - pointStart[e]};
                        if (minima[k].element < 0 || s[k] < minima[k].value) minima[k] = {s[k], e, p - pointStart[e]};
                    }
                }
        // b. Slot sums of the node values.
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int p = 0; p < totalPoints; ++p) {
            if (slotOf[p] < 0) continue;
            for (int k = 0; k < 6; ++k) {
                // A reversed shell has its local axes 2 and 3 turned about axis 1. Shears 12 and
                // 13 contain one turned axis and change sign, while 23 contains both and keeps it.
                const double sign = (k == 3 || k == 4) ? signOf[p] : 1;
                sums[std::size_t(slotOf[p]) * 6 + k] += sign * nodeValues[std::size_t(p) * 6 + k];
            }
            ++counts[slotOf[p]];
        }
        auto averaged = [&](int p, float out[6]) {
            const int slot = slotOf[p];
            for (int k = 0; k < 6; ++k) {
                if (slot < 0 || counts[slot] == 0) {
                    out[k] = nodeValues[std::size_t(p) * 6 + k];
                    continue;
                }
                // The same sign turns the average back into the element's own axes. A shear 12 of
                // 10 and one of -8 in a reversed neighbour sum to 18, and the two elements get 9
                // and -9.
                const double sign = (k == 3 || k == 4) ? signOf[p] : 1;
                out[k] = static_cast<float>(sign * sums[std::size_t(slot) * 6 + k] / counts[slot]);
            }
        };
        // c. Per display face.
        for (int f = 0; f < faces; ++f) {
            const int e = (*faceElements)[f];
            if (e < 0 || e >= elements) continue;
            // Cases follow one another, each with all its faces: with 100 faces, face 3 of the
            // second case starts at (100 + 3) * 4 = 412.
            const std::size_t at = (std::size_t(c) * faces + f) * 4;
            if (vm) {
                float v = 0.0f;
                feSolver->getVonMisesStress(e, c, &v, type);
                for (int k = 0; k < 4; ++k) vm->values[at + k] = v;
            }
            for (int k = 0; k < 6; ++k) {
                if (!comp[k]) continue;
                // A component has a sign, so the face carries both ends of its range over the
                // element's points, the highest in values and the lowest in secondValues.
                float hi = -FLT_MAX, lo = FLT_MAX;
                for (int p = pointStart[e]; p < pointStart[e + 1]; ++p) {
                    hi = std::max(hi, pointValues[std::size_t(p) * 6 + k]);
                    lo = std::min(lo, pointValues[std::size_t(p) * 6 + k]);
                }
                for (int q = 0; q < 4; ++q) comp[k]->values[at + q] = hi, comp[k]->secondValues[at + q] = lo;
            }
            for (int q = pointOffsets[f]; q < pointOffsets[f + 1]; ++q) {
                const int p = cornerPoints[q];
                float avg[6];
                averaged(p, avg);
                const std::size_t slotAt = std::size_t(c) * perCase + q;
                if (vm) {
                    // The point values keep the element's own stress and the second values the
                    // averaged one. The averaged von Mises stress is computed from averaged
                    // components: tensions of 100 and -100 meeting at a node give 0, not 100.
                    vm->pointValues[slotAt] = VonMises(&nodeValues[std::size_t(p) * 6]);
                    vm->pointSecondValues[slotAt] = VonMises(avg);
                }
                for (int k = 0; k < 6; ++k)
                    if (comp[k]) {
                        comp[k]->pointValues[slotAt] = nodeValues[std::size_t(p) * 6 + k];
                        comp[k]->pointSecondValues[slotAt] = avg[k];
                    }
            }
        }
        // The extremes rows of this case.
        if (extremes) {
            auto addRow = [&](const std::string& quantity, const Extreme& x) {
                if (x.element < 0) return;
                std::string label = quantity;
                // The case is named only when there are several, by its label or, where labels run
                // out, by its number from 1.
                if (cases > 1)
                    label += ", " + (c < static_cast<int>(caseList.labels.size()) ? caseList.labels[c]
                                                                                 : "case " + std::to_string(c + 1));
                const int structure = topo.elementStructures[x.element];
                if (structure >= 0 && structure < static_cast<int>(topo.structureNames.size()) &&
                    !topo.structureNames[structure].empty())
                    label += " ('" + topo.structureNames[structure] + "')";
                const int points = pointStart[x.element + 1] - pointStart[x.element];
                int node = 0, point = 0;
                switch (topo.kinds[x.element]) {
                    // Shell points come in pairs, node by node: index 5 is node 5 / 2 + 1 = 3,
                    // point 5 % 2 + 1 = 2.
                    case 1: node = x.point / 2 + 1, point = x.point % 2 + 1; break;
                    case 2: {
                        // A beam's points are split evenly between its two ends: with 16 points m
                        // is 8, and index 10 is node 2, point 3.
                        const int m = points / 2;
                        if (m >= 1 && points >= 2) node = x.point / m + 1, point = x.point % m + 1;
                        else node = x.point + 1, point = 0;
                        break;
                    }
                    // With four points the node column is 0, otherwise it is the number of the
                    // point. The point column is 0 in both cases.
                    default: node = points == 4 ? 0 : x.point + 1, point = 0; break;
                }
                table->rowLabels.push_back(label);
                table->values.insert(table->values.end(),
                                     {double(x.value), double(topo.elementIds[x.element]), double(node), double(point)});
            };
            addRow("Von Mises max", vmMax);
            for (int k = 0; k < 6; ++k) {
                if (!exists[k]) continue;
                addRow(std::string(kComponentNames[k]) + " max", maxima[k]);
                addRow(std::string(kComponentNames[k]) + " min", minima[k]);
            }
        }
    }
    // The range is taken over the face values of all cases, the lower ends in secondValues
    // included. The point values do not enter it. Fields that were not requested are null and are
    // passed over.
    auto publish = [&](const std::shared_ptr<FieldResult>& field) {
        if (!field) return;
        for (float v : field->values) field->valueMin = std::min(field->valueMin, v), field->valueMax = std::max(field->valueMax, v);
        for (float v : field->secondValues) field->valueMin = std::min(field->valueMin, v), field->valueMax = std::max(field->valueMax, v);
        runResults.fieldResults.push_back(field);
    };
    publish(vm);
    for (const auto& field : comp) publish(field);
    // Without a single stress point no row is made, and the empty table is not added.
    if (extremes && !table->rowLabels.empty()) runResults.tables.push_back(table);
}
