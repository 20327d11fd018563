/*
 * Holds the colour arithmetic of the 3D view twice, as C++ functions and as GLSL text. Jet and
 * ShadeLit have counterparts inside the lit fragment source, which must change together with them,
 * while the light table is shared because BuildLitFragmentSource prints LitLights() into the
 * shader. The vertex stages pass on the undisplaced position, and the fragment stages test it
 * against the clip box before they colour anything.
 */
#include "views/Shading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Piecewise linear with slope 4 throughout, and neighbouring bands meet at the same colour: at
// 0.125 both sides give (0, 0, 1). Jet(0.5) falls in the third band and gives (0.5, 1, 0.5).
Rgb Jet(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 0.125f) return {0.0f, 0.0f, 0.5f + 4.0f * t};
    if (t < 0.375f) return {0.0f, 4.0f * (t - 0.125f), 1.0f};
    if (t < 0.625f) return {4.0f * (t - 0.375f), 1.0f, 1.0f - 4.0f * (t - 0.375f)};
    if (t < 0.875f) return {1.0f, 1.0f - 4.0f * (t - 0.625f), 0.0f};
    return {1.0f - 4.0f * (t - 0.875f), 0.0f, 0.0f};
}

// The shader text has the count 8 written into its array sizes and its loop, so adding or removing
// a light means changing those too.
const std::array<Light, 8>& LitLights() {
    static const std::array<Light, 8> lights{{
        {{1.0f, 2.0f, 1.5f}, {0.65f, 0.65f, 0.65f}, {0.80f, 0.80f, 0.80f}},     // top-front key
        {{2.0f, 1.5f, 0.5f}, {0.40f, 0.37f, 0.32f}, {0.55f, 0.52f, 0.48f}},     // top-right
        {{2.0f, 0.0f, -1.0f}, {0.15f, 0.22f, 0.40f}, {0.55f, 0.75f, 1.00f}},    // right rim, ice blue
        {{-2.0f, 0.0f, -1.0f}, {0.12f, 0.18f, 0.35f}, {0.45f, 0.65f, 1.00f}},   // left rim
        {{-1.5f, 2.0f, 0.5f}, {0.18f, 0.18f, 0.20f}, {0.22f, 0.22f, 0.28f}},    // top-left fill
        {{1.0f, -1.5f, 2.0f}, {0.30f, 0.28f, 0.25f}, {0.85f, 0.82f, 0.80f}},    // low front
        {{0.0f, 0.2f, -2.0f}, {0.04f, 0.06f, 0.14f}, {0.08f, 0.18f, 0.45f}},    // back bounce, deep blue
        {{0.0f, -2.0f, 0.5f}, {0.07f, 0.07f, 0.08f}, {0.12f, 0.12f, 0.15f}},    // underside lift
    }};
    return lights;
}

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalize(float v[3]) {
    const float length = std::sqrt(Dot(v, v));
    // A zero vector stays zero instead of becoming NaN through the division.
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i) v[i] /= length;
}

}  // namespace

Rgb ShadeLit(const Rgb& base, const float normal[3], const float toViewer[3]) {
    float n[3] = {normal[0], normal[1], normal[2]};
    // Only the normal is turned, so both sides of a face are lit alike.
    if (Dot(n, toViewer) < 0.0f)
        for (float& v : n) v = -v;
    const float b[3] = {base.r, base.g, base.b};
    float colour[3];
    for (int c = 0; c < 3; ++c) colour[c] = 0.015f * b[c];
    for (const Light& light : LitLights()) {
        float l[3] = {light.direction[0], light.direction[1], light.direction[2]};
        Normalize(l);
        // A light behind the face counts as zero. For normal (0, 0, 1) the low front light has
        // length 2.693 and nDotL 2 / 2.693 = 0.743, which adds 0.743 * 0.30 = 0.22 of the base
        // red.
        const float nDotL = std::max(Dot(n, l), 0.0f);
        for (int c = 0; c < 3; ++c) colour[c] += nDotL * light.diffuse[c] * b[c];
        // Without this test a light behind the face could still leave a highlight, since the half
        // vector also leans towards the viewer.
        if (nDotL > 0.0f) {
            float h[3] = {l[0] + toViewer[0], l[1] + toViewer[1], l[2] + toViewer[2]};
            Normalize(h);
            // The exponent keeps the highlight narrow: a cosine of 0.99 leaves about 0.28, one of
            // 0.95 about 0.001.
            const float specular = std::pow(std::max(Dot(n, h), 0.0f), 128.0f);
            for (int c = 0; c < 3; ++c) colour[c] += specular * light.specular[c] * 0.98f;
        }
    }
    return {colour[0], colour[1], colour[2]};
}

bool GlVersionAtLeast(const char* versionString, int major, int minor) {
    if (!versionString) return false;
    int hasMajor = 0, hasMinor = 0;
    // Both numbers must stand at the start of the string; text ahead of them makes the scan fail.
    if (std::sscanf(versionString, "%d.%d", &hasMajor, &hasMinor) != 2) return false;
    // The minor number counts only when the majors are equal, so 4.0 satisfies 3.2 and 3.0 does
    // not.
    return hasMajor > major || (hasMajor == major && hasMinor >= minor);
}

// What every vertex stage takes and hands on.
#define TARVOLEN_VERTEX_INPUTS                   \
    "#version 150 compatibility\n"              \
    "in vec3 aPosition;\n"                      \
    "in vec3 aDisplacement;\n"                  \
    "uniform mat4 uModelView;\n"                \
    "uniform mat4 uProjection;\n"               \
    "uniform float uDisplacementMultiplier;\n"  \
    "out vec3 vOriginalPosition;\n"

// The macro is joined to the raw string at compile time and opens with the #version line, which
// GLSL requires ahead of any other statement. The position is passed on before displacement
// because the clip test works on the undeformed model.
const char* CommonVertexShaderSource() {
    return TARVOLEN_VERTEX_INPUTS R"(void main() {
    vOriginalPosition = aPosition;
    vec3 displaced = aPosition + aDisplacement * uDisplacementMultiplier;
    gl_Position = uProjection * uModelView * vec4(displaced, 1.0);
}
)";
}

// The clip test every fragment stage starts with.
#define TARVOLEN_CLIP_TEST                                                                  \
    "uniform vec3 uClipBoundaryMin;\n"                                                      \
    "uniform vec3 uClipBoundaryMax;\n"                                                      \
    "in vec3 vOriginalPosition;\n"                                                          \
    "bool OutsideClipBox(vec3 p) {\n"                                                       \
    "    return any(lessThan(p, uClipBoundaryMin)) || any(greaterThan(p, uClipBoundaryMax));\n" \
    "}\n"

// With uFacingColors set, the winding as seen on screen picks between the two colours; otherwise
// both sides take uColor.
const char* FlatFragmentShaderSource() {
    return "#version 150 compatibility\n" TARVOLEN_CLIP_TEST R"(uniform vec4 uColor;
uniform bool uFacingColors;
uniform vec4 uBackColor;
out vec4 fragColor;
void main() {
    if (OutsideClipBox(vOriginalPosition)) discard;
    fragColor = (uFacingColors && !gl_FrontFacing) ? uBackColor : uColor;
}
)";
}

// Writes the primitive number plus one as four bytes, lowest in red, so zero stays free to mean no
// primitive. Primitive 299 becomes 300 = 1 * 256 + 44, hence red 44 and green 1. Dividing by 255
// makes the bytes come out exact in a target of eight bits per channel, alpha included. Primitive
// numbers start again with each draw call.
const char* PickFragmentShaderSource() {
    return "#version 150 compatibility\n" TARVOLEN_CLIP_TEST R"(out vec4 fragColor;
void main() {
    if (OutsideClipBox(vOriginalPosition)) discard;
    uint id = uint(gl_PrimitiveID) + 1u;
    fragColor = vec4(float(id & 255u), float((id >> 8) & 255u), float((id >> 16) & 255u),
                     float((id >> 24) & 255u)) / 255.0;
}
)";
}

// Besides the clip position this hands on the eye-space position, from which the fragment stage
// derives both the face normal and the view direction. The field value is interpolated as a number
// and coloured per fragment, so a large step across a triangle runs through the colours between.
const char* LitVertexShaderSource() {
    return TARVOLEN_VERTEX_INPUTS R"(in float aFieldValue;
out vec3 vPositionEye;
out float vFieldValue;
void main() {
    vec3 displaced = aPosition + aDisplacement * uDisplacementMultiplier;
    vec4 eye = uModelView * vec4(displaced, 1.0);
    vPositionEye = eye.xyz;
    vOriginalPosition = aPosition;
    vFieldValue = aFieldValue;
    gl_Position = uProjection * eye;
}
)";
}

namespace {

// Nine significant digits bring a float back unchanged: 0.65f prints as 0.649999976. Whole numbers
// print without a decimal point, which the vec3 constructor accepts.
std::string Vec3Text(const float v[3]) {
    char text[96];
    std::snprintf(text, sizeof text, "vec3(%.9g, %.9g, %.9g)", v[0], v[1], v[2]);
    return text;
}

// The GLSL takes its normal from screen derivatives of the eye position, so each triangle is
// shaded flat and no normals are supplied. The field value is scaled by the absolute envelope, so
// both halves of an oscillation show the same colours. The grey used without a field repeats
// kUnfieldedFaceColour as literals and must be kept equal to it.
std::string BuildLitFragmentSource() {
    std::string directions, diffuse, specular;
    for (const Light& light : LitLights()) {
        // Taken before directions grows, so the first light gets no comma in any of the three
        // lists.
        const char* separator = directions.empty() ? "" : ",\n    ";
        directions += separator + Vec3Text(light.direction);
        diffuse += separator + Vec3Text(light.diffuse);
        specular += separator + Vec3Text(light.specular);
    }
    // A range of no width (it should never arrive) takes the middle colour
    // rather than dividing by zero.
    return "#version 150 compatibility\n" TARVOLEN_CLIP_TEST
           "in vec3 vPositionEye;\n"
           "in float vFieldValue;\n"
           "uniform bool uHasField;\n"
           "uniform float uColorMin;\n"
           "uniform float uColorMax;\n"
           "uniform float uAnimationEnvelope;\n"
           "uniform bool uUnlit;\n"
           "out vec4 fragColor;\n"
           "const vec3 lightDirection[8] = vec3[8](\n    " +
           directions + ");\nconst vec3 lightDiffuse[8] = vec3[8](\n    " + diffuse +
           ");\nconst vec3 lightSpecular[8] = vec3[8](\n    " + specular + R"();
vec3 Jet(float t) {
    t = clamp(t, 0.0, 1.0);
    if (t < 0.125) return vec3(0.0, 0.0, 0.5 + 4.0 * t);
    if (t < 0.375) return vec3(0.0, 4.0 * (t - 0.125), 1.0);
    if (t < 0.625) return vec3(4.0 * (t - 0.375), 1.0, 1.0 - 4.0 * (t - 0.375));
    if (t < 0.875) return vec3(1.0, 1.0 - 4.0 * (t - 0.625), 0.0);
    return vec3(1.0 - 4.0 * (t - 0.875), 0.0, 0.0);
}
void main() {
    if (OutsideClipBox(vOriginalPosition)) discard;
    vec3 base = vec3(0.72, 0.72, 0.74);
    if (uHasField) {
        float value = vFieldValue * abs(uAnimationEnvelope);
        float range = uColorMax - uColorMin;
        base = Jet(range > 0.0 ? (value - uColorMin) / range : 0.5);
    }
    if (uUnlit) {
        fragColor = vec4(base, 1.0);
        return;
    }
    vec3 N = normalize(cross(dFdx(vPositionEye), dFdy(vPositionEye)));
    vec3 V = normalize(-vPositionEye);
    if (dot(N, V) < 0.0) N = -N;
    vec3 colour = 0.015 * base;
    for (int i = 0; i < 8; ++i) {
        vec3 L = normalize(lightDirection[i]);
        float NdotL = max(dot(N, L), 0.0);
        colour += NdotL * lightDiffuse[i] * base;
        if (NdotL > 0.0) {
            vec3 H = normalize(L + V);
            colour += pow(max(dot(N, H), 0.0), 128.0) * lightSpecular[i] * 0.98;
        }
    }
    fragColor = vec4(colour, 1.0);
}
)";
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the reference and its c_str()
// stay valid.
const std::string& LitFragmentShaderSource() {
    static const std::string source = BuildLitFragmentSource();
    return source;
}
