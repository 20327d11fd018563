/*
 * Saves and loads a 3D view's settings as numbered fields and repairs loaded values before use.
 * Writing emits the fields in a fixed order and stops early for a view without a task. Reading
 * handles one field per call and stores it unchecked, so a record is complete only after its last
 * field. Sanitizing must therefore run after all fields are in, since some of its checks compare
 * two values that arrive separately.
 */
#include "views/View3DRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "views/BaseView.h"

namespace {

namespace Id {
// These numbers are stored in project files, so changing or reusing one makes existing files load
// wrongly.
constexpr std::uint16_t ShowNodes = 600, ShowEdges = 601, ShowFaces = 602, ShowVertexElements = 603,
                        ShowLineElements = 604, ShowSurfaceElements = 605, ShowVolumeElements = 606,
                        Perspective = 607, Rotation = 608, Zoom = 609, PanX = 610, PanY = 611, Target = 612,
                        TargetPresent = 613, LegacyFieldIndex = 615, CaseIndex = 618, DeformationShown = 619,
                        FieldResultName = 620, Curve3DName = 621, MeshResultName = 622, DeformationName = 623,
                        DeformationScale = 624, ColourRangeMode = 625, OutlierPercent = 626, ManualMin = 627,
                        ManualMax = 628, ClipMin = 629, ClipMax = 630, ShowThick = 636, ShowOriginAxes = 637;
}  // namespace Id

// The flag fields in the order they are written, with their members.
struct FlagField {
    // Pairs an id with a pointer to member, so one loop can write or read any of the flags.
    std::uint16_t id;
    bool DisplayFlags::*member;
};
// Used by both the writer and the reader, so a flag added here is saved and loaded without further
// code. The origin axes flag is not in the table; both functions handle it by hand.
constexpr FlagField kDisplayFields[] = {
    {Id::ShowNodes, &DisplayFlags::showNodes},
    {Id::ShowEdges, &DisplayFlags::showEdges},
    {Id::ShowFaces, &DisplayFlags::showFaces},
    {Id::ShowVertexElements, &DisplayFlags::showVertexElements},
    {Id::ShowLineElements, &DisplayFlags::showLineElements},
    {Id::ShowSurfaceElements, &DisplayFlags::showSurfaceElements},
    {Id::ShowVolumeElements, &DisplayFlags::showVolumeElements},
    {Id::ShowThick, &DisplayFlags::showThick},
};

void WriteFloats(ProjectWriter& out, std::uint16_t id, const float* values, std::size_t n) {
    out.WriteBlobField(id, values, n * sizeof(float));
}

// A blob taken only when it holds exactly n floats (little-endian, as written).
void ReadFloats(ProjectReader& in, float* values, std::size_t n) {
    // The blob is read before its size is checked, so its bytes are consumed even when the values
    // are ignored. Three floats need exactly 12 bytes; with any other size the caller's values
    // stay untouched.
    const std::vector<std::uint8_t> bytes = in.ReadBlobValue();
    if (bytes.size() != n * sizeof(float)) return;
    std::memcpy(values, bytes.data(), bytes.size());
}

// Any byte other than 0 counts as true. The result is true even if the byte could not be read, in
// which case value keeps what it had; this lets callers chain it after the type check.
bool ReadFlag(ProjectReader& in, bool& value) {
    std::uint8_t byte = 0;
    if (in.ReadUInt8(byte)) value = byte != 0;
    return true;
}

bool Finite(const float* values, std::size_t n) {
    return std::all_of(values, values + n, [](float v) { return std::isfinite(v); });
}

}  // namespace

void WriteView3DFields(ProjectWriter& out, const View3DRecord& r) {
    if (r.taskId) out.WriteIntField(kBoundTaskFieldId, *r.taskId);
    for (const FlagField& field : kDisplayFields) out.WriteBoolField(field.id, r.display.*field.member ? 1 : 0);
    out.WriteBoolField(Id::Perspective, r.perspective ? 1 : 0);
    out.WriteBoolField(Id::ShowOriginAxes, r.display.showOriginAxes ? 1 : 0);
    // Copied into an array to fix the stored order x, y, z, w regardless of how Quat lays out its
    // members.
    const float rotation[4] = {r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w};
    WriteFloats(out, Id::Rotation, rotation, 4);
    out.WriteFloatField(Id::Zoom, r.zoom);
    out.WriteFloatField(Id::PanX, r.pan[0]);
    out.WriteFloatField(Id::PanY, r.pan[1]);
    WriteFloats(out, Id::Target, r.target, 3);
    // Tells a loader that the target was really stored; without this field targetPresent keeps its
    // default of false and the zeros in target mean nothing.
    out.WriteBoolField(Id::TargetPresent, 1);
    WriteFloats(out, Id::ClipMin, r.clipMinFraction, 3);
    WriteFloats(out, Id::ClipMax, r.clipMaxFraction, 3);
    // Everything below describes results of a task and is left out for an unbound view.
    if (!r.taskId) return;

    out.WriteIntField(Id::CaseIndex, r.caseIndex);
    out.WriteBoolField(Id::DeformationShown, r.deformationShown ? 1 : 0);
    if (!r.deformationName.empty()) out.WriteStringField(Id::DeformationName, r.deformationName);
    out.WriteFloatField(Id::DeformationScale, r.deformationScale);
    // The colour settings are written only along with a field name, so without one they return to
    // their defaults in a freshly loaded record.
    if (!r.fieldResultName.empty()) {
        out.WriteStringField(Id::FieldResultName, r.fieldResultName);
        out.WriteBoolField(Id::ColourRangeMode, r.colourRangeMode);
        out.WriteFloatField(Id::OutlierPercent, r.outlierClipPercent);
        out.WriteFloatField(Id::ManualMin, r.manualColourMin);
        out.WriteFloatField(Id::ManualMax, r.manualColourMax);
    }
    // A list is stored as the same id repeated, one field per name, and its order is the order of
    // writing.
    for (const std::string& name : r.curve3DNames) out.WriteStringField(Id::Curve3DName, name);
    for (const std::string& name : r.meshResultNames) out.WriteStringField(Id::MeshResultName, name);
}

bool ReadView3DField(ProjectReader& in, const FieldHeader& header, View3DRecord& r, const std::string& viewName) {
    // The type check comes first in every branch: && and the early returns keep a value from being
    // read as a type it does not have.
    auto expect = [&](std::uint8_t type) { return ExpectFieldType(in, header, type, viewName); };
    // Table flags are matched before the switch, which therefore has no cases for them.
    for (const FlagField& field : kDisplayFields)
        if (header.id == field.id) return expect(FieldType::Byte) && ReadFlag(in, r.display.*field.member);
    switch (header.id) {
        case Id::Perspective: return expect(FieldType::Byte) && ReadFlag(in, r.perspective);
        case Id::ShowOriginAxes: return expect(FieldType::Byte) && ReadFlag(in, r.display.showOriginAxes);
        case Id::TargetPresent: return expect(FieldType::Byte) && ReadFlag(in, r.targetPresent);
        case Id::DeformationShown: return expect(FieldType::Byte) && ReadFlag(in, r.deformationShown);
        case Id::Rotation: {
            if (!expect(FieldType::Blob)) return false;
            // Starts from the present rotation, so a blob of the wrong length writes back the same
            // value.
            float q[4] = {r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w};
            ReadFloats(in, q, 4);
            r.rotation = Quat{q[0], q[1], q[2], q[3]};
            return true;
        }
        case Id::Target:
            if (!expect(FieldType::Blob)) return false;
            ReadFloats(in, r.target, 3);
            return true;
        case Id::ClipMin:
            if (!expect(FieldType::Blob)) return false;
            ReadFloats(in, r.clipMinFraction, 3);
            return true;
        case Id::ClipMax:
            if (!expect(FieldType::Blob)) return false;
            ReadFloats(in, r.clipMaxFraction, 3);
            return true;
        // The comma operator drops the result of ReadFloat and yields true, so the return value
        // reports that the field was recognised with the right type.
        case Id::Zoom: return expect(FieldType::Float) && (in.ReadFloat(r.zoom), true);
        case Id::PanX: return expect(FieldType::Float) && (in.ReadFloat(r.pan[0]), true);
        case Id::PanY: return expect(FieldType::Float) && (in.ReadFloat(r.pan[1]), true);
        case Id::DeformationScale: return expect(FieldType::Float) && (in.ReadFloat(r.deformationScale), true);
        case Id::OutlierPercent: return expect(FieldType::Float) && (in.ReadFloat(r.outlierClipPercent), true);
        case Id::ManualMin: return expect(FieldType::Float) && (in.ReadFloat(r.manualColourMin), true);
        case Id::ManualMax: return expect(FieldType::Float) && (in.ReadFloat(r.manualColourMax), true);
        case Id::CaseIndex: return expect(FieldType::Int) && (in.ReadInt32(r.caseIndex), true);
        case Id::LegacyFieldIndex: return expect(FieldType::Int) && (in.ReadInt32(r.legacyFieldResultIndex), true);
        case Id::ColourRangeMode: return expect(FieldType::Byte) && (in.ReadUInt8(r.colourRangeMode), true);
        case Id::DeformationName:
            if (!expect(FieldType::String)) return false;
            r.deformationName = in.ReadFieldString();
            return true;
        case Id::FieldResultName:
            if (!expect(FieldType::String)) return false;
            r.fieldResultName = in.ReadFieldString();
            return true;
        case Id::Curve3DName:
            if (!expect(FieldType::String)) return false;
            // Names are appended, not replaced, so the record must start with empty lists or
            // earlier names would remain.
            r.curve3DNames.push_back(in.ReadFieldString());
            return true;
        case Id::MeshResultName:
            if (!expect(FieldType::String)) return false;
            r.meshResultNames.push_back(in.ReadFieldString());
            return true;
        // Also reached for the bound task id, which is left to the caller.
        default: return false;
    }
}

bool SanitizeView3DRecord(View3DRecord& r, const View3DRecord& current) {
    bool refused = false;
    const float q[4] = {r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w};
    // A quaternion of length 0 has no direction and cannot be scaled to unit length, so it is
    // treated like a non-finite one.
    if (!Finite(q, 4) || (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f)) {
        refused = true;
        r.rotation = Quat{};
    } else if (std::fabs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] - 1.0f) > 1e-5f) {
        // Reached when the squared length is off by more than 1e-5: (0, 0, 0, 2) gives 4 and
        // becomes (0, 0, 0, 1). Leaving near-unit values alone keeps repeated saving and loading
        // from changing them bit by bit.
        r.rotation = NormalizedQuat(r.rotation);  // a rotation at unit length keeps its bits
    }
    if (!std::isfinite(r.zoom) || !(r.zoom > 0.0f)) {
        refused = true;
        r.zoom = 1.0f;
    }
    if (!Finite(r.pan, 2)) {
        refused = true;
        r.pan[0] = r.pan[1] = 0.0f;
    }
    // The target is checked only if it was stored. A bad one is dropped by clearing the flag; its
    // numbers stay in place and must not be used while the flag is false.
    if (r.targetPresent && !Finite(r.target, 3)) {
        refused = true;
        r.targetPresent = false;
    }
    // Has to come before the repairs below, which overwrite the non-finite values this test looks
    // for. Finite values that are merely out of range do not count as refused.
    if (!Finite(r.clipMinFraction, 3) || !Finite(r.clipMaxFraction, 3) || !std::isfinite(r.deformationScale) ||
        !std::isfinite(r.outlierClipPercent) || !std::isfinite(r.manualColourMin) || !std::isfinite(r.manualColourMax))
        refused = true;
    for (int i = 0; i < 3; ++i) {
        // The finite test guards the clamp, since a NaN would pass through std::clamp unchanged. A
        // stored -0.5 becomes 0, while an infinity takes the current view's value instead of a
        // limit.
        float lo = std::isfinite(r.clipMinFraction[i]) ? std::clamp(r.clipMinFraction[i], 0.0f, 1.0f)
                                                        : current.clipMinFraction[i];
        float hi = std::isfinite(r.clipMaxFraction[i]) ? std::clamp(r.clipMaxFraction[i], 0.0f, 1.0f)
                                                        : current.clipMaxFraction[i];
        // Checked after clamping and fallback, as the pair may mix a loaded and a current value. A
        // minimum of 0.8 with a maximum of 0.3 opens the axis to 0 and 1; equal values are kept.
        if (lo > hi) {
            lo = 0.0f;
            hi = 1.0f;
        }
        r.clipMinFraction[i] = lo;
        r.clipMaxFraction[i] = hi;
    }
    // Negative is the record's mark for no stored scale, so a bad number is handled as if none had
    // been saved.
    if (!std::isfinite(r.deformationScale)) r.deformationScale = -1.0f;
    // The mode is unsigned, so the upper bound is the only test needed; an unknown mode does not
    // set the return value.
    if (r.colourRangeMode > 2) r.colourRangeMode = current.colourRangeMode;
    r.outlierClipPercent = std::isfinite(r.outlierClipPercent) ? std::clamp(r.outlierClipPercent, 0.0f, 50.0f)
                                                                : current.outlierClipPercent;
    // One bad end replaces both, so a loaded minimum is never paired with a maximum from the
    // current view.
    if (!std::isfinite(r.manualColourMin) || !std::isfinite(r.manualColourMax)) {
        r.manualColourMin = current.manualColourMin;
        r.manualColourMax = current.manualColourMax;
    }
    // Runs last so that it also covers a pair taken from current. A range of 5 to 2 becomes 5 to
    // 6: the minimum is kept and the maximum moves.
    if (!(r.manualColourMax > r.manualColourMin)) r.manualColourMax = r.manualColourMin + 1.0f;
    return refused;
}
