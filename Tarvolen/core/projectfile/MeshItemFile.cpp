/*
 * Stores mesh operations and parameters as chunks of records with id-tagged fields, and rebuilds
 * them from those chunks. Each operation kind describes its fields once to a KindFields, which
 * writes them in one pass when saving and is made anew for each field header when loading, so that
 * only the matching call consumes the value. Fields shared by the kinds, such as group path,
 * bindings, id and recorded set references, are handled around that description. On load each
 * operation gets its id, enters the list and is executed before the next is read, so the order in
 * the file is also the order of running.
 */
#include "projectfile/MeshItemFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFileCodes.h"

namespace {

// ---- The fields of a kind, described once for writing and for reading ---------
//
// A kind's description calls one method per field, in the order of writing.
// Writing emits each field (those given write = false are left out); reading
// one field header takes the value of the field with that id, in its fixed
// encoding whatever the type byte says, and ignores every other call.

class KindFields {
public:
    // With in_ left null, Takes is false for every id, so each call falls through to its writing
    // branch.
    explicit KindFields(ProjectWriter& out) : out_(&out) {}
    // The reader must stand at the value of the field that header names. With out_ left null, a
    // call that does not take the field does nothing.
    KindFields(ProjectReader& in, FieldHeader header) : in_(&in), header_(header) {}

    bool Reading() const { return in_ != nullptr; }
    bool Handled() const { return handled_; }
    // May be called only when reading, since in_ is null otherwise. The descriptions below reach
    // it only after Takes or Reading has returned true.
    ProjectReader& In() { return *in_; }
    // Whether this call reads the field id (and marks it read).
    bool Takes(std::uint16_t id) {
        // The handled_ test lets one call at most consume the value. A second read for the same
        // header would eat into the bytes of the next field.
        if (!in_ || handled_ || header_.id != id) return false;
        handled_ = true;
        return true;
    }

    void Int(std::uint16_t id, std::int32_t& value, bool write = true) {
        // The write flag plays no part in reading: a field that this operation would leave out is
        // still taken when the file holds it.
        if (Takes(id)) ReadIntValue(*in_, value);
        else if (out_ && write) out_->WriteIntField(id, value);
    }
    void Int(std::uint16_t id, ParamInt& field) { Int(id, field.value); }
    void Double(std::uint16_t id, double& value, bool write = true) {
        if (Takes(id)) ReadDoubleValue(*in_, value);
        else if (out_ && write) out_->WriteDoubleField(id, value);
    }
    void Double(std::uint16_t id, ParamDouble& field, bool write = true) { Double(id, field.value, write); }
    void Bool(std::uint16_t id, bool& value) {
        if (Takes(id)) ReadBoolValue(*in_, value);
        else if (out_) out_->WriteBoolField(id, value ? 1 : 0);
    }
    void Byte(std::uint16_t id, std::int8_t& value) {
        // The signed value travels as its unsigned byte: -1 is stored as 255 and comes back as -1.
        // A failed read leaves the value as it was.
        std::uint8_t byte = static_cast<std::uint8_t>(value);
        if (Takes(id)) {
            if (in_->ReadUInt8(byte)) value = static_cast<std::int8_t>(byte);
        } else if (out_) {
            // The field writer for booleans is handed the raw byte here, so it carries more than 0
            // and 1.
            out_->WriteBoolField(id, byte);
        }
    }
    // Three doubles kept in one blob; read only when the blob holds exactly three.
    void Triple(std::uint16_t id, ParamDouble (&fields)[3], bool write = true) {
        if (Takes(id)) {
            // Starts from the present values, so a blob of the wrong length, which leaves v
            // untouched, puts the same three numbers back.
            double v[3] = {fields[0].value, fields[1].value, fields[2].value};
            ReadFixedDoubles(*in_, v, 3, FixedLength::Whole);
            for (int i = 0; i < 3; ++i) fields[i].value = v[i];
        } else if (out_ && write) {
            const double v[3] = {fields[0].value, fields[1].value, fields[2].value};
            out_->WriteDoubleArrayField(id, v);
        }
    }
    // Three doubles as three fields with consecutive ids.
    void Xyz(std::uint16_t firstId, ParamDouble (&fields)[3], bool write = true) {
        // With firstId 412 the components take 412, 413 and 414, so the next free id of the kind
        // is 415. Each component is a field of its own and may be missing without harm to the
        // other two.
        for (int i = 0; i < 3; ++i) Double(static_cast<std::uint16_t>(firstId + i), fields[i], write);
    }
    void IntArray(std::uint16_t id, std::vector<std::int32_t>& values) {
        if (Takes(id)) values = in_->ReadInt32Array();
        else if (out_) out_->WriteInt32ArrayField(id, values);
    }
    void DoubleArray(std::uint16_t id, std::vector<double>& values, bool write = true) {
        // Reading replaces the whole vector with however many values the file holds. A kind that
        // needs a certain length has to see to it itself, as Spline does for its points.
        if (Takes(id)) values = in_->ReadDoubleArray();
        else if (out_ && write) out_->WriteDoubleArrayField(id, values);
    }
    // An array of fixed-size records: byte count / size records are read, the
    // rest of the blob skipped.
    template <class Row>
    void Records(std::uint16_t id, std::vector<Row>& rows, std::size_t size,
                 const std::function<void(const Row&, std::uint8_t*)>& encode,
                 const std::function<void(const std::uint8_t*, Row&)>& decode) {
        if (Takes(id)) {
            const std::vector<std::uint8_t> bytes = in_->ReadBlobValue();
            // Integer division drops a partial record at the end: 100 bytes with records of 32
            // give 3 rows, and the last 4 bytes are not decoded.
            rows.assign(bytes.size() / size, Row{});
            for (std::size_t i = 0; i < rows.size(); ++i) decode(bytes.data() + i * size, rows[i]);
        } else if (out_) {
            // Keeps the byte count within 32 bits, and dividing instead of multiplying means the
            // test itself cannot overflow. For records of 32 bytes the limit is 4294967295 / 32 =
            // 134217727 rows.
            if (rows.size() > std::numeric_limits<std::uint32_t>::max() / size) {
                out_->Fail("a table of " + std::to_string(rows.size()) + " rows is too large for the file");
                return;
            }
            // Filled with zeros first, so bytes that encode does not set, such as the reserved
            // ones of a node record, are written as zero.
            std::vector<std::uint8_t> bytes(rows.size() * size, 0);
            for (std::size_t i = 0; i < rows.size(); ++i) encode(rows[i], bytes.data() + i * size);
            out_->WriteBlobField(id, bytes.data(), bytes.size());
        }
    }

private:
    // Exactly one of the two pointers is set, by whichever constructor ran, and that choice is the
    // mode for the object's whole life.
    ProjectWriter* out_ = nullptr;
    ProjectReader* in_ = nullptr;
    // Means something only when reading; Takes returns before looking at it when in_ is null.
    FieldHeader header_;
    bool handled_ = false;
};

// ---- Little-endian record layouts -----------------------------------------------

void PutI32(std::uint8_t* at, std::int32_t v) {
    // Shifting the unsigned form keeps the result independent of the sign and of the machine's
    // byte order: -2 is 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
std::int32_t GetI32(const std::uint8_t* at) {
    std::uint32_t u = 0;
    // The byte is widened to unsigned before the shift. Left to promote to int, a top byte of 128
    // or more would be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) u |= std::uint32_t{at[i]} << (8 * i);
    return static_cast<std::int32_t>(u);
}
void PutF64(std::uint8_t* at, double v) {
    // The bit pattern is copied, not the number converted, so negative zero, infinities and NaNs
    // survive the round trip unchanged.
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
double GetF64(const std::uint8_t* at) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t{at[i]} << (8 * i);
    return std::bit_cast<double>(u);
}

// ---- The kinds -------------------------------------------------------------------

void NodeTable(KindFields& f, MeshItemCreateVertexElements& op) {
    // int32 ID, 4 reserved bytes, x, y, z.
    f.Records<NodeRow>(
        100, op.rows, 32,
        [](const NodeRow& r, std::uint8_t* at) {
            // Bytes 4 to 7 are left at the zeros Records put there. They bring the three doubles
            // to offsets 8, 16 and 24, which makes the record 32 bytes.
            PutI32(at, r.id);
            PutF64(at + 8, r.x);
            PutF64(at + 16, r.y);
            PutF64(at + 24, r.z);
        },
        [](const std::uint8_t* at, NodeRow& r) {
            r.id = GetI32(at);
            r.x = GetF64(at + 8);
            r.y = GetF64(at + 16);
            r.z = GetF64(at + 24);
        });
}

// The line, surface and volume tables. Their element records (the field every
// reader knows) keep each node as the vertex index it had when the table last
// ran; a field of its own (idsId, an int32 array of the node slots row after
// row) keeps the node IDs, which is what the table holds. Read back, the IDs
// replace the indices when they are as many as the slots; a file without them
// leaves the rows holding indices, which the next run turns into IDs (see
// ElementTableNodes). The ID field must follow the records, as it is written.
template <class Row, class Encode, class Decode>
void ElementTable(KindFields& f, std::vector<Row>& rows, ElementTableNodes& table, std::uint16_t recordsId,
                  std::uint16_t idsId, std::size_t recordSize, Encode&& encode, Decode&& decode) {
    // Number of node slots per row, taken from the row type: 2 for lines, 4 for surfaces, 8 for
    // volumes. Slot j of row i sits at i * kSlots + j in the flat arrays, so slot 1 of surface row
    // 2 is entry 9.
    constexpr std::size_t kSlots = std::size(Row{}.nodes);
    if (f.Reading()) {
        if (f.Takes(recordsId)) {
            const std::vector<std::uint8_t> bytes = f.In().ReadBlobValue();
            // The rows are sized here, which is why the IDs can only be matched once the records
            // have been read.
            rows.assign(bytes.size() / recordSize, Row{});
            for (std::size_t i = 0; i < rows.size(); ++i) decode(bytes.data() + i * recordSize, rows[i]);
            // Until an ID field turns up the nodes count as indices, and a cache left from earlier
            // rows must not be paired with the new ones.
            table.nodesAreIndices = true;
            table.resolvedIndices.clear();
        } else if (f.Takes(idsId)) {
            // The array is read before the test below, so the value is consumed even when the IDs
            // are then turned down for a wrong count or for arriving without index rows.
            const std::vector<std::int32_t> ids = f.In().ReadInt32Array();
            if (!table.nodesAreIndices || ids.size() != rows.size() * kSlots) return;
            table.resolvedIndices.resize(ids.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                for (std::size_t j = 0; j < kSlots; ++j) {
                    // The index is saved before the ID overwrites it. This lets the table be
                    // written again with the same indices even if it has not run in between.
                    table.resolvedIndices[i * kSlots + j] = rows[i].nodes[j];
                    rows[i].nodes[j] = ids[i * kSlots + j];
                }
            table.nodesAreIndices = false;
        }
        return;
    }
    // Writing: the records with the indices, then (unless the rows hold
    // indices still) the IDs.
    std::vector<Row> records = rows;
    // The rows themselves stay as they are: the indices go into the copy, the node IDs into this
    // array.
    std::vector<std::int32_t> ids;
    if (!table.nodesAreIndices) {
        // The cached indices are used only if there is one for each slot. After a row was added
        // the sizes differ, and every slot is written as -1 instead of an index belonging to
        // another row.
        const bool resolved = table.resolvedIndices.size() == rows.size() * kSlots;
        ids.reserve(rows.size() * kSlots);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < kSlots; ++j) {
                ids.push_back(rows[i].nodes[j]);
                records[i].nodes[j] = resolved ? table.resolvedIndices[i * kSlots + j] : -1;
            }
    }
    // Must come before the ID field, because the reading branch turns IDs away while no records
    // are loaded.
    f.Records<Row>(recordsId, records, recordSize, encode, decode);
    // Without this field the loaded table keeps nodesAreIndices set, which is exactly the state it
    // was saved in.
    if (!table.nodesAreIndices) f.IntArray(idsId, ids);
}

void SurfaceTable(KindFields& f, MeshItemCreateSurfaceElements& op) {
    // A record is 24 bytes: id, node count and four nodes of 4 bytes each. The size, the offsets
    // in both lambdas and the number of slots have to change together.
    ElementTable(
        f, op.rows, op, 110, 551, 24,
        [](const SurfaceElementRow& r, std::uint8_t* at) {
            PutI32(at, r.id);
            PutI32(at + 4, r.nodeCount);
            for (int i = 0; i < 4; ++i) PutI32(at + 8 + 4 * i, r.nodes[i]);
        },
        [](const std::uint8_t* at, SurfaceElementRow& r) {
            r.id = GetI32(at);
            // The stored count is kept only when it is 3 or 4. With a count of 0, nodes 5, 6, 7,
            // -1 give 3, while 5, 6, 7, 8 give 4.
            r.nodeCount = GetI32(at + 4);
            for (int i = 0; i < 4; ++i) r.nodes[i] = GetI32(at + 8 + 4 * i);
            // A type of neither kind is told by the fourth node.
            if (r.nodeCount != 3 && r.nodeCount != 4) r.nodeCount = r.nodes[3] == -1 ? 3 : 4;
        });
}

void VolumeTable(KindFields& f, MeshItemCreateVolumeElements& op) {
    // A record is 40 bytes: id, node count and eight nodes. The count is read back as stored, with
    // no repair from the node slots as surfaces have.
    ElementTable(
        f, op.rows, op, 120, 552, 40,
        [](const VolumeElementRow& r, std::uint8_t* at) {
            PutI32(at, r.id);
            PutI32(at + 4, r.nodeCount);
            for (int i = 0; i < 8; ++i) PutI32(at + 8 + 4 * i, r.nodes[i]);
        },
        [](const std::uint8_t* at, VolumeElementRow& r) {
            r.id = GetI32(at);
            r.nodeCount = GetI32(at + 4);
            for (int i = 0; i < 8; ++i) r.nodes[i] = GetI32(at + 8 + 4 * i);
        });
}

void LineTable(KindFields& f, MeshItemCreateLineElements& op) {
    // A record is 12 bytes, with no node count since a line row has just two slots. Its nodes
    // therefore start at offset 4, not 8.
    ElementTable(
        f, op.rows, op, 204, 553, 12,
        [](const LineElementRow& r, std::uint8_t* at) {
            PutI32(at, r.id);
            PutI32(at + 4, r.nodes[0]);
            PutI32(at + 8, r.nodes[1]);
        },
        [](const std::uint8_t* at, LineElementRow& r) {
            r.id = GetI32(at);
            r.nodes[0] = GetI32(at + 4);
            r.nodes[1] = GetI32(at + 8);
        });
}

// Element set editors: members, picking mode, and (when the kind has it) the
// propagation angle.
void ElementSetEditor(KindFields& f, MeshItemElementSetEditor& op, std::uint16_t firstId, double* angle) {
    // The ids run on from firstId: 130 gives members 130, remove mode 131 and angle 132. A kind
    // passing a null angle neither writes nor recognises the third id.
    f.IntArray(firstId, op.members);
    f.Bool(static_cast<std::uint16_t>(firstId + 1), op.removeMode);
    if (angle) f.Double(static_cast<std::uint16_t>(firstId + 2), *angle);
}

void FaceSetEditor(KindFields& f, MeshItemCreateFaceSet& op) {
    // Each face is stored as three int32 values in 12 bytes, in the order of the offsets below;
    // that order is the file format.
    f.Records<FaceRef>(
        150, op.faces, 12,
        [](const FaceRef& r, std::uint8_t* at) {
            PutI32(at, r.source);
            PutI32(at + 4, r.elementIndex);
            PutI32(at + 8, r.faceNumber);
        },
        [](const std::uint8_t* at, FaceRef& r) {
            r.source = GetI32(at);
            r.elementIndex = GetI32(at + 4);
            r.faceNumber = GetI32(at + 8);
        });
    f.Bool(151, op.removeMode);
    f.Double(152, op.propagationAngle);
}

// Extrusions: set, direction, length, divisions, distribution, ratio from
// firstId on.
void Extrusion(KindFields& f, MeshItemExtrusion& op, std::uint16_t firstId) {
    // The sum is an int and is cast back to the 16-bit id. The direction uses offsets 1 to 3, so
    // starting at 160 the length is 164 and the ratio 167, eight ids in a row.
    auto id = [&](int k) { return static_cast<std::uint16_t>(firstId + k); };
    f.Int(id(0), op.inputSet);
    f.Xyz(id(1), op.direction);
    f.Double(id(4), op.length);
    f.Int(id(5), op.divisions);
    f.Int(id(6), op.distribution);
    f.Double(id(7), op.ratio);
}

// Revolutions: set, axis point, axis direction, angle, divisions,
// distribution, ratio from firstId on.
void Revolution(KindFields& f, MeshItemRevolution& op, std::uint16_t firstId) {
    // Two vectors take offsets 1 to 3 and 4 to 6, so a revolution fills eleven ids. The one
    // starting at 570 ends at 580, directly before the one starting at 581.
    auto id = [&](int k) { return static_cast<std::uint16_t>(firstId + k); };
    f.Int(id(0), op.inputSet);
    f.Xyz(id(1), op.axisPoint);
    f.Xyz(id(4), op.axisDirection);
    f.Double(id(7), op.angle);
    f.Int(id(8), op.divisions);
    f.Int(id(9), op.distribution);
    f.Double(id(10), op.ratio);
}

void Deletion(KindFields& f, MeshItemDeleteElements& op, std::uint16_t setId, std::uint16_t optionId) {
    // The two ids are passed separately because they are not at a fixed distance from any common
    // start; each deletion kind names its own pair.
    f.Int(setId, op.setId);
    f.Bool(optionId, op.option);
    // Files of an older version hold a byte 195 for vertex deletions; it no
    // longer means anything.
    if (op.typeCode == MeshItemDeleteVertexElements::kTypeCode && f.Takes(195)) {
        // The byte still has to be read: Takes has marked the field as handled, so nobody else
        // will move the reader past it.
        std::uint8_t ignored = 0;
        f.In().ReadUInt8(ignored);
    }
}

void Spline(KindFields& f, MeshItemSpline& op) {
    // A negative anchor means none and is not written; on load the operation then keeps the value
    // it was made with.
    f.Int(485, op.anchorVertexSet, op.anchorVertexSet >= 0);
    if (f.Takes(514)) {
        // The trim rounds down to a multiple of three: 8 numbers give 8 / 3 * 3 = 6, which is two
        // points, and the two left over are dropped.
        op.points.points = f.In().ReadDoubleArray();
        op.points.points.resize(op.points.points.size() / 3 * 3);  // whole points only
    } else if (!f.Reading()) {
        // Reached only when writing. A header with another id has to fall through to the calls
        // below, hence the test of Reading instead of a plain else.
        f.DoubleArray(514, op.points.points);
    }
    // Older files name the coordinate array bound to the points here.
    if (f.Takes(486)) ReadIntValue(f.In(), op.points.parameterId);
    f.Int(487, op.divisions);
    f.Int(488, op.distribution);
    f.Double(489, op.ratio);
    f.Int(490, op.startPlaneAxis);
    f.Double(491, op.startPlaneValue);
    f.Int(492, op.endPlaneAxis);
    f.Double(493, op.endPlaneValue);
    f.Int(494, op.segmentIndex);
    // LoadMeshItem sets the curve to 0 before the fields are read, so a record without 539 ends up
    // with 0 and one with it overrides that.
    f.Int(539, op.curve);
}

void LineSweep(KindFields& f, MeshItemLineSweep& op) {
    f.IntArray(529, op.sectionLineSets);
    f.Int(530, op.rows);
    f.Int(531, op.distribution);
    f.Double(532, op.ratio);
    f.Int(533, op.startPlaneAxis);
    f.Double(534, op.startPlaneValue);
    f.Int(535, op.endPlaneAxis);
    f.Double(536, op.endPlaneValue);
    f.Int(537, op.segmentIndex);
    // As with the spline, a record lacking this field keeps the 0 that LoadMeshItem put in
    // beforehand.
    f.Int(540, op.curve);
    f.Int(545, op.startSurface);
    f.Int(546, op.endSurface);
}

void SurfaceSweep(KindFields& f, MeshItemSurfaceSweep& op) {
    f.IntArray(565, op.sectionSurfaceSets);
    f.Int(566, op.rows);
    f.Int(567, op.distribution);
    f.Double(568, op.ratio);
    f.Int(569, op.curve);
}

void Loft(KindFields& f, MeshItemLoftSurface& op) {
    f.Int(441, op.lineSetA);
    f.Int(442, op.lineSetB);
    f.Int(443, op.rows);
    f.Bool(444, op.flipLineSetB);
    f.Int(445, op.distribution);
    f.Double(446, op.ratio);
    // Reading goes by id, so these two may lie outside the run 441 to 446. Their place in the
    // function only fixes where they are written.
    f.Int(549, op.startSurface);
    f.Int(550, op.endSurface);
}

void LineCircle(KindFields& f, MeshItemLineCircle& op) {
    // The vectors account for the gaps in the numbering: the center takes 412 to 414, the normal
    // 417 to 419 and the start direction 420 to 422.
    f.Xyz(412, op.center);
    f.Double(415, op.radius);
    f.Int(416, op.segments);
    f.Xyz(417, op.normal);
    f.Xyz(420, op.startDirection);
    f.Double(423, op.startAngle);
    f.Double(424, op.endAngle);
    f.Int(425, op.distribution);
    f.Double(426, op.ratio);
}

void LineBetweenVertices(KindFields& f, MeshItemLineBetweenVertices& op) {
    f.Int(407, op.startVertex);
    f.Int(408, op.endVertex);
    f.Int(409, op.divisions);
    f.Int(410, op.distribution);
    f.Double(411, op.ratio);
}

// The holes of "OPH" travel as parallel arrays with one entry per hole; the
// curves (558) fix the number of holes, the other arrays fill what they reach.
void OpenHoles(KindFields& f, MeshItemOpenHoles& op) {
    f.Int(556, op.patchSurfaceSet);
    f.Int(557, op.method);
    f.Int(564, op.openedAlong);
    std::vector<std::int32_t> curves, distributions, rowsGiven, rows, coincident;
    std::vector<double> ratios;
    if (f.Reading()) {
        // Stops at the shorter of the two lists. With three holes and two ratios, the third hole
        // keeps the ratio of a fresh HoleSpec; surplus values are ignored.
        auto fill = [&](auto&& values, auto&& member) {
            for (std::size_t i = 0; i < op.holes.size() && i < values.size(); ++i) member(op.holes[i], values[i]);
        };
        if (f.Takes(558)) {
            // This array creates the holes, so it must precede the other five in the file. An
            // array met while there are no holes is read and fills nothing.
            curves = f.In().ReadInt32Array();
            // Every hole starts from its defaults, so an entry missing from a later array cannot
            // leave a value from before the load.
            op.holes.assign(curves.size(), HoleSpec{});
            fill(curves, [](HoleSpec& h, std::int32_t v) { h.curveLineSet = v; });
        } else if (f.Takes(559)) {
            fill(f.In().ReadInt32Array(), [](HoleSpec& h, std::int32_t v) { h.distribution = v; });
        } else if (f.Takes(560)) {
            fill(f.In().ReadDoubleArray(), [](HoleSpec& h, double v) { h.ratio = v; });
        } else if (f.Takes(561)) {
            // Flags are stored as int32 values; any number other than 0 reads as true, while
            // writing gives only 0 or 1.
            fill(f.In().ReadInt32Array(), [](HoleSpec& h, std::int32_t v) { h.rowsGiven = v != 0; });
        } else if (f.Takes(562)) {
            fill(f.In().ReadInt32Array(), [](HoleSpec& h, std::int32_t v) { h.rows = v; });
        } else if (f.Takes(563)) {
            fill(f.In().ReadInt32Array(), [](HoleSpec& h, std::int32_t v) { h.coincidentNodes = v != 0; });
        }
        return;
    }
    // Pushing one entry to each array per hole keeps the six equally long, so entry i of each
    // belongs to hole i.
    for (const HoleSpec& h : op.holes) {
        curves.push_back(h.curveLineSet);
        distributions.push_back(h.distribution);
        ratios.push_back(h.ratio);
        rowsGiven.push_back(h.rowsGiven ? 1 : 0);
        rows.push_back(h.rows);
        coincident.push_back(h.coincidentNodes ? 1 : 0);
    }
    // Written first of the arrays, because the reading branch sizes the holes from it.
    f.IntArray(558, curves);
    f.IntArray(559, distributions);
    f.DoubleArray(560, ratios);
    f.IntArray(561, rowsGiven);
    f.IntArray(562, rows);
    f.IntArray(563, coincident);
}

void SetTransform(KindFields& f, MeshItemSetTransform& op) {
    const std::int32_t code = op.typeCode;
    // Code 18 writes its factors and origin as six single doubles, 400 to 405; code 36 stores the
    // same members as two triples, 507 and 508. Both forms are accepted on reading.
    const bool scale = code == 18;
    // The older scale record gives its factors and origin as six numbers and
    // no set kind: it transformed vertex sets.
    if (f.Reading() && f.Takes(400)) {
        ReadDoubleValue(f.In(), op.scale[0].value);
        // Only a default: when a scale also has field 501, that field is written after 400 and so
        // replaces this kind with the stored one.
        op.setKind = SetKind::Vertex;
        return;
    }
    f.Double(400, op.scale[0], scale);
    f.Double(401, op.scale[1], scale);
    f.Double(402, op.scale[2], scale);
    f.Xyz(403, op.origin, scale);
    f.Int(501, op.setKind);
    f.Int(502, op.setId);
    // Read but never written; both ids fill the same member, so saving again stores the set under
    // 502.
    if (f.Takes(406)) ReadIntValue(f.In(), op.setId);  // the set's older id
    // The flag goes through an int32 because the field is one. It starts from the present setting,
    // which stays if the read leaves it alone.
    std::int32_t copyFlag = op.copySubEntities ? 1 : 0;
    if (f.Takes(541)) {
        ReadIntValue(f.In(), copyFlag);
        op.copySubEntities = copyFlag != 0;
        // Having the field at all, whatever its value, shows that the record states its copy
        // behaviour. LoadMeshItem sets olderCopyRecord beforehand, and this is the only place here
        // that clears it.
        op.olderCopyRecord = false;
    } else if (!f.Reading()) {
        f.Int(541, copyFlag);
    }
    // The type code picks which parameters are written: 30 and 34 a translation, 31 and 35 an axis
    // with an angle, 32 and 37 a plane, 36 factors with an origin. Code 33 needs none of them.
    f.Triple(503, op.translation, code == 30 || code == 34);
    f.Triple(504, op.axisPoint, code == 31 || code == 35);
    f.Triple(505, op.axisDirection, code == 31 || code == 35);
    f.Double(506, op.angle, code == 31 || code == 35);
    f.Triple(507, op.scale, code == 36);
    f.Triple(508, op.origin, code == 36);
    f.Triple(509, op.planePoint, code == 32 || code == 37);
    f.Triple(510, op.planeNormal, code == 32 || code == 37);
    // Only 34 and 35 store a number of instances; the other copies leave it out.
    f.Int(515, op.instances.value, code == 34 || code == 35);
}

// Calls describe with the operation as a T when it is one.
template <class T, class Describe>
void As(MeshItem& item, Describe&& describe) {
    // If the object's class does not fit its type code, nothing is described: no field of the kind
    // is written, and on reading the field counts as not handled.
    if (auto* op = dynamic_cast<T*>(&item)) describe(*op);
}

// The fields of the operation's kind, in the order of writing.
void KindFieldsOf(MeshItem& item, KindFields& f) {
    // The field ids are looked up only within the kind chosen here. The codes and ids are the file
    // format, so changing one makes existing records read differently.
    switch (item.typeCode) {
    case 0: As<MeshItemCreateVertexElements>(item, [&](auto& op) { NodeTable(f, op); }); return;
    case 1: As<MeshItemCreateSurfaceElements>(item, [&](auto& op) { SurfaceTable(f, op); }); return;
    case 2: As<MeshItemCreateVolumeElements>(item, [&](auto& op) { VolumeTable(f, op); }); return;
    case 15: As<MeshItemCreateLineElements>(item, [&](auto& op) { LineTable(f, op); }); return;
    case 3:
        // Surface and vertex sets pass an angle and thus use three ids; the volume and line sets
        // pass null and use two.
        As<MeshItemCreateSurfaceElementSet>(item, [&](auto& op) { ElementSetEditor(f, op, 130, &op.propagationAngle); });
        return;
    case 4: As<MeshItemCreateVolumeElementSet>(item, [&](auto& op) { ElementSetEditor(f, op, 140, nullptr); }); return;
    case 5: As<MeshItemCreateFaceSet>(item, [&](auto& op) { FaceSetEditor(f, op); }); return;
    case 8:
        As<MeshItemCreateVertexElementSet>(item, [&](auto& op) { ElementSetEditor(f, op, 180, &op.propagationAngle); });
        return;
    case 16: As<MeshItemCreateLineElementSet>(item, [&](auto& op) { ElementSetEditor(f, op, 205, nullptr); }); return;
    case 6: As<MeshItemExtrudeVertexElement>(item, [&](auto& op) { Extrusion(f, op, 160); }); return;
    case 7:
        As<MeshItemExtrudeLineElementSet>(item, [&](auto& op) {
            Extrusion(f, op, 170);
            // These lie outside the block 170 to 177 that Extrusion fills from its first id, so
            // they are described separately.
            f.Int(547, op.startSurface);
            f.Int(548, op.endSurface);
        });
        return;
    case 17: As<MeshItemExtrudeSurfaceElementSet>(item, [&](auto& op) { Extrusion(f, op, 207); }); return;
    case 44: As<MeshItemRevolveVertexElement>(item, [&](auto& op) { Revolution(f, op, 570); }); return;
    case 40: As<MeshItemRevolveLineElementSet>(item, [&](auto& op) { Revolution(f, op, 516); }); return;
    case 45: As<MeshItemRevolveSurfaceElementSet>(item, [&](auto& op) { Revolution(f, op, 581); }); return;
    case 10: As<MeshItemDeleteVertexElements>(item, [&](auto& op) { Deletion(f, op, 193, 194); }); return;
    case 11: As<MeshItemDeleteLineElements>(item, [&](auto& op) { Deletion(f, op, 196, 197); }); return;
    case 12: As<MeshItemDeleteSurfaceElements>(item, [&](auto& op) { Deletion(f, op, 198, 199); }); return;
    case 13: As<MeshItemDeleteVolumeElements>(item, [&](auto& op) { Deletion(f, op, 201, 202); }); return;
    case 14: As<MeshItemDeleteFaceSet>(item, [&](auto& op) { f.Int(203, op.faceSet); }); return;
    case 23: As<MeshItemMergeLineElementSets>(item, [&](auto& op) { f.IntArray(440, op.inputSets); }); return;
    case 27: As<MeshItemMergeSurfaceElementSets>(item, [&](auto& op) { f.IntArray(454, op.inputSets); }); return;
    case 38: As<MeshItemMergeVertexElementSets>(item, [&](auto& op) { f.IntArray(511, op.inputSets); }); return;
    case 39: As<MeshItemMergeVolumeElementSets>(item, [&](auto& op) { f.IntArray(512, op.inputSets); }); return;
    case 46:
        As<MeshItemLineSweepAlongPath>(item, [&](auto& op) {
            f.Int(592, op.sectionLineSet);
            f.Int(593, op.pathLineSet);
            f.Bool(594, op.turnWithPath);
            f.Bool(595, op.reversePath);
        });
        return;
    case 47:
        As<MeshItemSurfaceSweepAlongPath>(item, [&](auto& op) {
            f.Int(596, op.sectionSurfaceSet);
            f.Int(597, op.pathLineSet);
            f.Bool(598, op.turnWithPath);
            f.Bool(599, op.reversePath);
        });
        return;
    case 9:
        As<MeshItemMergeCoincidentVertices>(item, [&](auto& op) {
            f.Double(190, op.mergeDistance);
            f.Int(191, op.restrictSet);
            // The one field in these descriptions kept as a signed byte, so a negative kind
            // survives the round trip.
            f.Byte(192, op.restrictKind);
        });
        return;
    case 19: As<MeshItemLineBetweenVertices>(item, [&](auto& op) { LineBetweenVertices(f, op); }); return;
    case 20: As<MeshItemLineCircle>(item, [&](auto& op) { LineCircle(f, op); }); return;
    case 24: As<MeshItemLoftSurface>(item, [&](auto& op) { Loft(f, op); }); return;
    case 25:
        As<MeshItemFanSurface>(item, [&](auto& op) {
            f.Int(447, op.sideA);
            f.Int(448, op.sideB);
            f.Int(449, op.outer);
        });
        return;
    case 28: As<MeshItemSpline>(item, [&](auto& op) { Spline(f, op); }); return;
    case 41: As<MeshItemLineSweep>(item, [&](auto& op) { LineSweep(f, op); }); return;
    case 43: As<MeshItemSurfaceSweep>(item, [&](auto& op) { SurfaceSweep(f, op); }); return;
    case 42: As<MeshItemOpenHoles>(item, [&](auto& op) { OpenHoles(f, op); }); return;
    case 18:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    // All nine codes share one class; SetTransform looks at the type code again to decide which
    // fields to write.
    case 37: As<MeshItemSetTransform>(item, [&](auto& op) { SetTransform(f, op); }); return;
    default: return;  // no kind in memory has other codes
    }
}

// A loaded operation keeps its stored id when it has a valid one that no
// operation read before it holds; otherwise (no id, an id out of range, a
// duplicate) it takes a new id of the project. Either way the project never
// hands the id out again.
void GiveLoadedOperationItsId(MeshItem& op, ProjectData& project, const MeshOperationList& list) {
    // Kept aside because settling may replace op.id, and the warning for a duplicate names both
    // the stored id and the new one.
    const std::int32_t stored = op.id;
    std::string message;
    // Has to run before the operation joins the list, so that it is compared only with those
    // already there and not with itself.
    switch (SettleLoadedId(op, project, list, message)) {
    case LoadedId::NoneLeft: LogWarning("Mesh operation '" + op.name + "' has no id: " + message); break;
    case LoadedId::Duplicate:
        LogWarning("Mesh operation '" + op.name + "': its stored id " + std::to_string(stored) +
                   " is held by an operation before it; it takes the id " + std::to_string(op.id));
        break;
    default: break;
    }
}

// A copy (33 to 37) saved before copies copied the sub-entities of their set.
bool IsOldCopy(const MeshItem& item) {
    const auto* transform = dynamic_cast<const MeshItemSetTransform*>(&item);
    // The class also serves codes 18 and 30 to 32, which are not copies, so the range test is
    // needed besides the flag.
    return transform && item.typeCode >= 33 && item.typeCode <= 37 && transform->olderCopyRecord;
}

}  // namespace

// ---- Recorded set references -----------------------------------------------------------

void WriteRecordedSetRefs(ProjectWriter& out, const std::vector<RecordedSetRef>& refs, const RefFieldIds& ids) {
    // With no references none of the four fields is written, and the reading side leaves the
    // operation's list alone when it finds no ids.
    if (refs.empty()) return;
    std::vector<std::int32_t> setIds, creators;
    std::vector<std::string> names, keys;
    for (const RecordedSetRef& ref : refs) {
        // One entry goes to each array per reference, creating four equally long columns. ApplyTo
        // relies on those lengths to pair them again.
        setIds.push_back(ref.setId);
        names.push_back(ref.setName);
        creators.push_back(ref.creatorId);
        keys.push_back(ref.outputKey);
    }
    out.WriteInt32ArrayField(ids.setIds, setIds);
    out.WriteStringListField(ids.setNames, names);
    out.WriteInt32ArrayField(ids.creatorIds, creators);
    out.WriteStringListField(ids.outputKeys, keys);
}

bool RecordedSetRefArrays::Read(ProjectReader& in, const FieldHeader& header, const RefFieldIds& ids) {
    // Returning false before touching the value leaves the field to the caller, which can still
    // offer it to other handlers. The order in which the four arrays arrive does not matter, as
    // they are joined only in ApplyTo.
    if (header.type != FieldType::Blob) return false;
    if (header.id == ids.setIds) setIds = in.ReadInt32Array();
    else if (header.id == ids.setNames) in.ReadStringListValue(setNames);
    else if (header.id == ids.creatorIds) creatorIds = in.ReadInt32Array();
    else if (header.id == ids.outputKeys) in.ReadStringListValue(outputKeys);
    else return false;
    return true;
}

void RecordedSetRefArrays::ApplyTo(std::vector<RecordedSetRef>& refs) {
    // Ids and names are both required, with equal counts; otherwise no pairing can be relied on
    // and refs keeps its contents.
    if (setIds.empty() || setNames.size() != setIds.size()) return;
    // Creators and keys are used together or not at all. With 3 ids, 3 names, 3 creators and only
    // 2 keys, the references get id and name, and the creators are ignored too.
    const bool full = creatorIds.size() == setIds.size() && outputKeys.size() == setIds.size();
    std::vector<RecordedSetRef> built(setIds.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        built[i].setId = setIds[i];
        // The strings are moved out, so the arrays serve for one call only.
        built[i].setName = std::move(setNames[i]);
        if (full) {
            built[i].creatorId = creatorIds[i];
            built[i].outputKey = std::move(outputKeys[i]);
        }
    }
    refs = std::move(built);
}

// ---- Mesh operation records ----------------------------------------------------------

void SaveMeshItem(ProjectWriter& out, const MeshItem& operation) {
    // Describing the fields reads the operation only.
    MeshItem& op = const_cast<MeshItem&>(operation);
    // Code and name precede the tagged fields because the loader needs the code to make the right
    // object before it can interpret any field.
    out.WriteRawString(MeshOperationCode(op.typeCode));
    out.WriteRawString(op.name);
    KindFields fields(out);
    KindFieldsOf(op, fields);

    if (!op.groupPath.empty()) out.WriteStringField(538, op.groupPath);
    // Bindings are written for whatever kind this is, after the kind's own fields; the loader
    // holds them back until the record is finished, so this position is not binding.
    const std::vector<std::string> bindings = op.SaveParameterBindings();
    if (!bindings.empty()) out.WriteStringListField(513, bindings);
    WriteRecordedSetRefs(out, op.recordedSetRefs, kOperationRefFields);
    // An operation that was never given an id gets one when it is read back.
    if (op.id >= 0) out.WriteIntField(542, op.id);
    // No field count is stored, so this end mark is what closes the record; without it the next
    // operation would be read as more fields of this one.
    out.WriteEndField();
}

std::unique_ptr<MeshItem> LoadMeshItem(ProjectReader& in, std::string* skipped) {
    const std::string code = in.ReadStringValue();
    const std::string name = in.ReadStringValue();

    std::unique_ptr<MeshItem> op;
    const std::optional<std::int32_t> typeCode = ParseMeshOperationCode(code);
    // A code may be known and yet retired; it then ends like an unknown one, with no object made.
    if (typeCode && !IsRetiredMeshOperation(*typeCode)) op = MakeMeshItem(*typeCode, name);
    if (!op) {
        LogWarning("Mesh operation '" + name + "' (" + code +
                   ") is no longer supported and was skipped; operations using its output will report errors.");
        // The fields must still be passed over, or the next record would start in the middle of
        // this one. The loss is reported through the log and skipped, and the caller goes on.
        SkipRecordFields(in);
        if (skipped) *skipped = "'" + name + "' (" + code + ")";
        return nullptr;
    }
    // What files of older versions lack: their copies did not copy the
    // sub-entities of their set, and their curves were B-splines.
    if (auto* transform = dynamic_cast<MeshItemSetTransform*>(op.get())) {
        transform->copySubEntities = false;
        transform->olderCopyRecord = true;
    }
    // Set before the fields are read, so a stored curve wins and only records without one keep 0.
    if (auto* spline = dynamic_cast<MeshItemSpline*>(op.get())) spline->curve = 0;
    if (auto* sweep = dynamic_cast<MeshItemLineSweep*>(op.get())) sweep->curve = 0;

    std::vector<std::string> bindings;
    RecordedSetRefArrays refs;
    ReadRecordFields(in, [&](const FieldHeader& header) {
        // The reference arrays are tried first, then the shared ids, then the kind. Returning true
        // means that the value has been dealt with.
        if (refs.Read(in, header, kOperationRefFields)) return true;
        switch (header.id) {
        case 513: in.ReadStringListValue(bindings); return true;
        case 538:
            // On an unexpected type the value is left unread and control goes on to the kind's
            // fields. No kind uses 538 or 542, so the field is reported as not handled.
            if (header.type != FieldType::String) break;
            op->groupPath = in.ReadFieldString();
            return true;
        case 542: {
            if (header.type != FieldType::Int) break;
            std::int32_t id = 0;
            if (!in.ReadInt32(id)) return true;
            // An id out of range is not stored; the operation keeps the one it was made with, and
            // LoadMeshItems settles the final id afterwards.
            if (IsValidItemId(id))
                op->id = id;
            else
                LogWarning("Mesh operation '" + op->name + "': its stored id " + std::to_string(id) +
                           " is outside 0 to " + std::to_string(kLargestId) + "; it takes a new id");
            return true;
        }
        default: break;
        }
        // A fresh object per header, because handled_ must start false and each object can take
        // one value. The whole description is walked each time and at most one call acts.
        KindFields fields(in, header);
        KindFieldsOf(*op, fields);
        return fields.Handled();
    });
    // The point cells a binding names are checked against the points read,
    // whatever the order of the fields.
    if (!bindings.empty()) op->LoadParameterBindings(bindings);

    // Done after the last field, since the four arrays arrive separately and their lengths can be
    // compared only once they are complete.
    refs.ApplyTo(op->recordedSetRefs);
    return op;
}

void SaveMeshItems(ProjectWriter& out, const MeshTreeContent& tree) {
    // Without an operation list no chunk is written at all, which differs from an empty list,
    // whose chunk holds a count of 0.
    if (!tree.operations) return;
    const MeshOperationList& list = *tree.operations;
    // The length is unknown until the contents are written, so a placeholder is put down here and
    // filled in by PatchChunkLength at the end.
    const LengthPlaceholder length = out.BeginChunk("MSHI", 1);
    if (list.operations.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        out.Fail("too many mesh operations for the file");
        return;
    }
    out.WriteInt32(static_cast<std::int32_t>(list.operations.size()));
    // The index is written only if it points at an operation; -1 stands for none, and the loader
    // ignores negative values.
    out.WriteInt32(list.Current() ? list.current : -1);
    for (const auto& op : list.operations) SaveMeshItem(out, *op);
    // Gives the reference below something to bind to when the tree has no group set; the chunk
    // then holds a group count of 0.
    const std::set<std::string> none;
    const std::set<std::string>& groups = tree.expandedGroups ? *tree.expandedGroups : none;
    out.WriteInt32(static_cast<std::int32_t>(std::min<std::size_t>(groups.size(), std::numeric_limits<std::int32_t>::max())));
    for (const std::string& path : groups) out.WriteRawString(path);
    length.PatchChunkLength();
}

void LoadMeshItems(ProjectReader& in, ProjectData& project, const MeshTreeContent& tree,
                   const MeshLoadSinks& sinks) {
    if (!tree.operations) return;
    MeshOperationList& list = *tree.operations;
    std::int32_t count = 0;
    std::int32_t savedCurrent = -1;
    // Both numbers were preset, so a read that fails and leaves them alone means no operations and
    // no saved position.
    in.ReadInt32(count);
    in.ReadInt32(savedCurrent);

    LoadState& state = in.State();
    // The count comes from the file, so the limit test ends the loop when the data runs out early.
    // A negative count runs it zero times.
    for (std::int32_t k = 0; k < count && !in.AtLimit(); ++k) {
        std::string skipped;
        std::unique_ptr<MeshItem> op = LoadMeshItem(in, &skipped);
        if (!op) {
            if (!skipped.empty()) state.skippedOperations.push_back(std::move(skipped));
            continue;
        }
        // Comes before the insertion, so the list holds only operations that precede this one.
        GiveLoadedOperationItsId(*op, project, list);
        // Only the first old copy is recorded. The size is taken before the insertion, so for an
        // operation added at the end it equals its index.
        if (state.firstOldCopyIndex == -1 && IsOldCopy(*op))
            state.firstOldCopyIndex = static_cast<std::int32_t>(list.operations.size());
        // Inserted after the current position, which then moves to it.
        const std::size_t at = list.Current() ? static_cast<std::size_t>(list.current) + 1 : list.operations.size();
        // An empty list gives position 0, and the following operations take 1, 2 and so on. In a
        // list of five with current 2, the first loaded goes to 3 and the next to 4, so they keep
        // their order from the file.
        list.operations.insert(list.operations.begin() + static_cast<std::ptrdiff_t>(at), std::move(op));
        list.current = static_cast<int>(at);
        // Fetched from the list because op was moved from and no longer owns the operation.
        MeshItem& inserted = *list.operations[at];
        // Runs at once, with the earlier operations already executed. From the first old copy on,
        // that copy included, the sink that collects relinks is used, since the index recorded
        // above is not reset in this loop.
        inserted.ExecuteMeshOperation(project, state.firstOldCopyIndex == -1 ? sinks.normal : sinks.collectRelinks);
    }

    std::set<std::string> groups;
    // When the data ends with the operations no group count is read, and the set stays empty.
    if (!in.AtLimit()) {
        std::int32_t groupCount = 0;
        in.ReadInt32(groupCount);
        for (std::int32_t k = 0; k < groupCount && !in.AtLimit(); ++k) groups.insert(in.ReadStringValue());
    }
    // Replaces the previous set even when nothing was read, so no expanded group from before the
    // load remains.
    if (tree.expandedGroups) *tree.expandedGroups = std::move(groups);

    // Applied last, because the loop moved the position with each insertion. An index beyond the
    // list is ignored: with 4 operations and a saved 9, the position stays where the loop left it.
    if (savedCurrent >= 0 && static_cast<std::size_t>(savedCurrent) < list.operations.size())
        list.current = savedCurrent;
}

// ---- Parameters ------------------------------------------------------------------------

void SaveParameters(ProjectWriter& out, const ProjectData& project) {
    const LengthPlaceholder length = out.BeginChunk("PARM", 2);
    out.WriteInt32(static_cast<std::int32_t>(
        std::min<std::size_t>(project.parameters.size(), std::numeric_limits<std::int32_t>::max())));
    for (const auto& [id, p] : project.parameters) {
        out.WriteInt32(id);
        out.WriteRawString(p.name);
        // The kind is always written, and of the value fields only those belonging to it, so
        // values held for another kind are not saved.
        out.WriteIntField(781, p.kind);
        switch (p.kind) {
        case Parameter::Integer: out.WriteIntField(782, p.intValue); break;
        case Parameter::Float: out.WriteDoubleField(783, p.floatValue); break;
        case Parameter::Formula: out.WriteStringField(784, p.formula); break;
        case Parameter::CoordinateArray:
            out.WriteDoubleArrayField(780, p.points);
            // The link accompanies the points even when it is -1, the value the loader also
            // assumes if the field is missing.
            out.WriteIntField(785, p.link);
            break;
        default: break;
        }
        out.WriteEndField();
    }
    length.PatchChunkLength();
}

void LoadParameters(ProjectReader& in, ProjectData& project) {
    // Existing parameters are discarded, but nextParameterId is not reset, so ids handed out
    // before the load are not used again.
    project.parameters.clear();
    std::int32_t count = 0;
    in.ReadInt32(count);
    for (std::int32_t k = 0; k < count && !in.AtLimit(); ++k) {
        std::int32_t id = 0;
        in.ReadInt32(id);
        Parameter p;
        p.name = in.ReadStringValue();
        // Presets for fields a record lacks: without field 781 a parameter is taken as a
        // coordinate array, and without 785 it has no link.
        p.kind = Parameter::CoordinateArray;
        p.intValue = 0;
        p.floatValue = 0.0;
        p.formula.clear();
        p.points.clear();
        p.link = -1;
        // The record is read to its end before the id and name are judged, so dropping a parameter
        // does not disturb the reading of the next one.
        ReadRecordFields(in, [&](const FieldHeader& header) {
            switch (header.id) {
            case 780: p.points = in.ReadDoubleArray(); return true;
            case 781: ReadIntValue(in, p.kind); return true;
            case 782: ReadIntValue(in, p.intValue); return true;
            case 783: ReadDoubleValue(in, p.floatValue); return true;
            case 784: p.formula = in.ReadFieldString(); return true;
            case 785: ReadIntValue(in, p.link); return true;
            default: return false;
            }
        });
        // A parameter without a name, or whose id would carry the id counter
        // past its end, cannot be kept.
        if (id < 0 || p.name.empty()) continue;
        // A negative id or an empty name is dropped silently just above; an id that is too large
        // is dropped with a warning.
        if (id > kLargestId) {
            LogWarning("Parameter '" + p.name + "' was dropped: its stored id " + std::to_string(id) +
                       " is outside 0 to " + std::to_string(kLargestId));
            continue;
        }
        // If two records share an id, the later one replaces the earlier.
        project.parameters.insert_or_assign(id, std::move(p));
        // Keeps the counter above every id that was kept: with the counter at 3, loading id 7
        // moves it to 8, and loading id 2 changes nothing.
        if (id >= project.nextParameterId) project.nextParameterId = id + 1;
    }
    // Names are checked as the user's are: a name that the rule refuses, or
    // that only letter case tells from another, would show formulas as text
    // that reads back as something else.
    for (const std::string& message : RepairParameterNames(project.parameters)) LogWarning(message);
}
