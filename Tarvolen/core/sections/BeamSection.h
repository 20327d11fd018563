// Beam cross-sections: building, checking, measuring, splitting, joining and
// moving section outlines; the section that stands in for one known only by
// its area and inertias; the reference vector of a beam; and the grouping of
// imported beam elements by section offset and orientation. The beam section
// editor, the beam property item, the importers and the exporters share them.
//
// A section outline is a flat list of doubles x0, y0, x1, y1, ... in the plane
// of the section (x the side axis, y the vertical axis, the origin on the
// beam's node, model length units): the outer loop first, then any number of
// holes, each loop closed by repeating its first point. Outlines built here
// repeat the first point exactly and run counter-clockwise.
//
// Every function is stateless, runs on the caller's thread (importers call
// them from their worker), needs no solver object, never throws and never
// logs: failures come back as an empty outline, false with a message, or
// warning lines for the caller to report.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zelto/ZeltoCore.h"

using ZELTO::BeamSectionProperties;

// The standard shapes and what their four dimensions a, b, c, d mean.
namespace SectionShape {
constexpr int Rectangle = 0;  // width, height
constexpr int Box = 1;        // width, height, side wall thickness, top/bottom wall thickness
constexpr int Circle = 2;     // diameter
constexpr int Tube = 3;       // diameter, -, wall thickness
constexpr int ISection = 4;   // width, height, web thickness, flange thickness
constexpr int Channel = 5;    // width, height, web thickness, flange thickness
constexpr int Angle = 6;      // width, height, vertical leg thickness, horizontal leg thickness
constexpr int TSection = 7;   // width, height, web thickness, flange thickness
constexpr int Count = 8;
}  // namespace SectionShape

// The shapes' names, by code ("Rectangle" ... "T section").
extern const std::array<const char*, SectionShape::Count> kSectionShapeNames;

// The closed outline of a standard shape, centred on its centroid; empty when
// the code is not 0 to 7, a dimension the shape uses is not positive (or not a
// number), or the walls do not fit in the shape.
std::vector<double> BuildStandardSectionOutline(int shape, double a, double b, double c, double d);

// The section's constants, computed by the solver library's section
// calculator from the outline converted to single precision. False when the
// section is not valid; message (when given) then receives why, in words.
bool ComputeSectionProperties(const std::vector<double>& outline, BeamSectionProperties& properties,
                              std::string* message = nullptr);

// The message of a section calculator result code ("The section outline is
// not closed", ...).
std::string SectionErrorMessage(int code);

// Moves a valid section so that its centroid lies on the origin; false, with
// the outline unchanged, for a section that is not valid.
bool MoveSectionToCentroid(std::vector<double>& outline);

// The outline's loops, each a flat x, y list of its points without the
// closing repetition. A loop ends at the first later point that lies within
// 1e-5 of its first point in both coordinates, the rule of the section
// calculator, which compares the coordinates it is given in single precision
// (so the loops are those the calculator sees). A last loop that is not
// closed is kept as it is; a last odd value is ignored.
std::vector<std::vector<double>> SplitSectionLoops(const std::vector<double>& outline);

// The loops as one outline, each loop closed by repeating its first point;
// loops without a whole point are dropped.
std::vector<double> JoinSectionLoops(const std::vector<std::vector<double>>& loops);

// 48 points (96 doubles, not closed) on a circle around the origin, from +X
// counter-clockwise, whose polygon has the area of the circle of radius r.
std::vector<double> CircleOutlinePoints(double radius);

// The rectangle of width 1 and height g, scaled, with a wall of the fraction
// f / 2 of its smaller side on all four sides (f = 1: solid), whose inertias
// are inertiaX and inertiaY: its width, height and wall thickness, and its
// area as the result.
double HollowRectangleForInertias(double wallFraction, double inertiaX, double inertiaY, double& width,
                                  double& height, double& wallThickness);

// A section with the given area and inertias, for a property known only by
// them: a hollow rectangle with the same wall on all sides (or a solid one
// when the area is that large), or a circle of the area when the inertias do
// not both exist. Lines that start with name go to warnings; an area that is
// not positive gives an empty outline.
std::vector<double> EquivalentSectionFromProperties(double area, double inertiaX, double inertiaY,
                                                    const std::string& name, std::vector<std::string>& warnings);

// The reference (Y) vector of a beam along axis: the first of the preferred
// vector, (0, 0, 1) and (1, 0, 0) that has a length and is more than 0.001
// radians off the axis, unchanged; (0, 1, 0) when none is.
std::array<double, 3> ChooseBeamOrientationVector(const std::array<double, 3>& axis,
                                                  const std::array<double, 3>& preferred);

// ---- Grouping of imported beam elements --------------------------------------------

// The section of an imported beam property: its material's name and outline.
struct NamedSectionOutline {
    std::string materialName;
    std::vector<double> outline;
};

// One beam element as a reader worked it out.
struct ImportedBeamElement {
    std::int32_t id = 0;
    std::array<double, 3> direction{0.0, 0.0, 0.0};  // the section's Y reference vector, any length
    std::array<double, 2> offset{0.0, 0.0};          // the section's origin from the node, along X and Y
};

// A beam structure of an imported model: property, element set, Y direction.
struct ImportedBeamStructure {
    std::string propertyName;
    std::string elementSetName;
    std::array<double, 3> yDirection{0.0, 0.0, 1.0};
};

// What the grouping writes into an imported model (its beam properties by
// name, its element sets by name, its beam structures in order).
struct BeamGroupingTarget {
    std::map<std::string, NamedSectionOutline>& beamProperties;
    std::map<std::string, std::vector<std::int32_t>>& elementSets;
    std::vector<ImportedBeamStructure>& beamStructures;
};

// Groups the elements of one imported beam property by section offset (at a
// resolution of 1e-4 of the section's size) and, within each, by direction
// (normalised, to 1e-4), and writes one property per offset (the base name,
// or the base name with "_OFFSET" and its number when there are several; the
// outline moved by the offset), one element set per orientation group (the
// set base name, or with "_ORIENT" and its number) and one beam structure per
// orientation group. When there is one group and the model already has a set
// of the set base name, that set is used when it holds exactly the group's
// elements; when it holds others, it is left as it is, the group's elements go
// to the set base name with "_ORIENT1", and a warning line that starts with
// the set base name says so.
void GroupBeamOffsetsAndOrientations(BeamGroupingTarget target, const std::string& propertyBaseName,
                                     const NamedSectionOutline& section, const std::string& setBaseName,
                                     const std::vector<ImportedBeamElement>& elements,
                                     std::vector<std::string>& warnings);
