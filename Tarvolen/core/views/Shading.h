// How the 3D view colours its mesh: the jet colour map of scalar fields, the
// eight fixed lights of the "lit" program, a CPU copy of the lit fragment
// computation, and the GLSL sources of the three programs ("flat", "pick",
// "lit"; version 150, compatibility profile).
//
// The lit program's light table is written into its source from LitLights(),
// so the program and ShadeLit compute with the same numbers; tests compare
// rendered pixels with ShadeLit.
//
// Every program displaces each vertex by aDisplacement times
// uDisplacementMultiplier and discards fragments whose undisplaced position
// lies outside the box [uClipBoundaryMin, uClipBoundaryMax] on any axis
// (a position on a boundary is kept), so a deformed shape is cut where the
// undeformed model is.
#pragma once

#include <array>
#include <string>

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// The jet colour map, t limited to [0, 1]: dark blue (0, 0, 0.5) at 0 through
// blue, cyan, yellow and red to dark red (0.5, 0, 0) at 1.
Rgb Jet(float t);

// The base colour of faces when no field is shown.
inline constexpr Rgb kUnfieldedFaceColour{0.72f, 0.72f, 0.74f};

// One light of the lit program; directions are in eye space and not
// normalised.
struct Light {
    float direction[3];
    float diffuse[3];
    float specular[3];
};
const std::array<Light, 8>& LitLights();

// The lit fragment colour (before the frame buffer clamps it) of a base colour
// on a face with unit normal `normal` seen along the unit direction
// `toViewer` (from the fragment towards the eye, in eye space): two-sided (the
// normal is turned towards the viewer), 0.015 ambient, per light a diffuse
// term tinted by the base colour and a white-ish specular term of exponent
// 128 and weight 0.98.
Rgb ShadeLit(const Rgb& base, const float normal[3], const float toViewer[3]);

// Whether an OpenGL version string ("4.5 (Compatibility Profile) Mesa 22.3.6",
// "3.0 Mesa ...") names at least major.minor; false for a null or unreadable
// string. The programs need 3.2. (The extension loader's own version flags
// tell which entry points exist, which a driver may export beyond the
// version of the context it made.)
bool GlVersionAtLeast(const char* versionString, int major, int minor);

// GLSL sources.
const char* CommonVertexShaderSource();  // "flat" and "pick"
const char* FlatFragmentShaderSource();
const char* PickFragmentShaderSource();
const char* LitVertexShaderSource();
const std::string& LitFragmentShaderSource();
