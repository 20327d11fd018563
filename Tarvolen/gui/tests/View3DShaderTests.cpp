// The 3D view's GLSL programs on the software renderer, drawing single
// primitives into an off-screen buffer: the pick colours, the clip test on
// the undisplaced position, the field colours and the animation envelope,
// two-sided lighting, and what happens to a program that does not compile.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/log.h>

#include "testing/GuiTesting.h"
#include "views/Shading.h"
#include "views/View3DShader.h"

namespace {

constexpr int kSize = 64;

// A context on a hidden-away canvas, the three programs, and a kSize x kSize
// RGBA target cleared to zero before each drawing.
class ShaderBench : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "shaders", wxDefaultPosition, wxSize(100, 100));
        const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};
        canvas_ = new wxGLCanvas(frame_, wxID_ANY, attributes);
        frame_->Show();
        ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return canvas_->IsShownOnScreen(); }));
        context_ = std::make_unique<wxGLContext>(canvas_);
        ASSERT_TRUE(context_->SetCurrent(*canvas_));
        glewExperimental = GL_TRUE;
        const GLenum started = glewInit();
        ASSERT_TRUE(started == GLEW_OK || started == 4);
        ASSERT_TRUE(GLEW_VERSION_3_2);
        programs_.Build();
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSize, kSize);
    }
    void TearDown() override {
        if (context_) {
            programs_.Release();
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(1, &colour_);
            context_.reset();
        }
        frame_->Destroy();
        gui::testing::RunPendingEvents();
    }

    // Draws `mode` from positions and displacements (x, y, z each, in the
    // unit square [-1, 1] seen straight on) with a program and its uniforms.
    void Draw(const ShaderProgram& p, GLenum mode, const std::vector<float>& positions,
              const std::vector<float>& displacements, const std::vector<float>& values = {}) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUseProgram(p.program);
        glUniformMatrix4fv(p.uModelView, 1, GL_FALSE, identity);
        glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, identity);
        glUniform1f(p.uDisplacementMultiplier, multiplier);
        glUniform3fv(p.uClipBoundaryMin, 1, clipMin.data());
        glUniform3fv(p.uClipBoundaryMax, 1, clipMax.data());
        if (p.uColor >= 0) glUniform4f(p.uColor, 1.0f, 1.0f, 1.0f, 1.0f);
        std::vector<GLuint> buffers;
        auto attribute = [&](GLint location, const std::vector<float>& data, int components) {
            if (location < 0 || data.empty()) return;
            GLuint b = 0;
            glGenBuffers(1, &b);
            buffers.push_back(b);
            glBindBuffer(GL_ARRAY_BUFFER, b);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(GLuint(location));
            glVertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, 0, nullptr);
        };
        attribute(p.aPosition, positions, 3);
        attribute(p.aDisplacement, displacements, 3);
        attribute(p.aFieldValue, values, 1);
        glDrawArrays(mode, 0, GLsizei(positions.size() / 3));
        for (GLint location : {p.aPosition, p.aDisplacement, p.aFieldValue})
            if (location >= 0) glDisableVertexAttribArray(GLuint(location));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        glUseProgram(0);
        glFinish();
    }

    // The RGBA bytes of the pixel at (x, y) from the lower left.
    std::array<int, 4> Read(int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    ShaderPrograms programs_;
    float multiplier = 1.0f;
    std::array<float, 3> clipMin{-3.4e38f, -3.4e38f, -3.4e38f}, clipMax{3.4e38f, 3.4e38f, 3.4e38f};

private:
    wxFrame* frame_ = nullptr;
    wxGLCanvas* canvas_ = nullptr;
    std::unique_ptr<wxGLContext> context_;
    GLuint framebuffer_ = 0, colour_ = 0;
};

// Four triangles: two halving the left half of the target diagonally, two the right half.
const std::vector<float> kHalves = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, -1, 0, 0, 1, 0, -1, 1, 0,
                                    0,  -1, 0, 1, -1, 0, 1, 1, 0, 0,  -1, 0, 1, 1, 0, 0,  1, 0};

TEST_F(ShaderBench, AllThreeProgramsBuildWithTheirInputs) {
    for (const ShaderProgram* p : {&programs_.flat, &programs_.pick, &programs_.lit}) {
        EXPECT_NE(p->program, 0u);
        EXPECT_EQ(p->aPosition, 0);
        EXPECT_GE(p->aDisplacement, 0);
        EXPECT_GE(p->uClipBoundaryMin, 0);
    }
    EXPECT_GE(programs_.lit.aFieldValue, 0);
    EXPECT_GE(programs_.lit.uAnimationEnvelope, 0);
    EXPECT_GE(programs_.flat.uBackColor, 0);
}

TEST_F(ShaderBench, ThePickImageNumbersThePrimitivesFromOne) {
    Draw(programs_.pick, GL_TRIANGLES, kHalves, std::vector<float>(kHalves.size(), 0.0f));
    const std::array<int, 4> first{1, 0, 0, 0}, second{2, 0, 0, 0}, third{3, 0, 0, 0};
    EXPECT_EQ(Read(5, 2), first);    // below the first triangle's diagonal
    EXPECT_EQ(Read(5, 60), second);  // above it
    EXPECT_EQ(Read(40, 2), third);
}

TEST_F(ShaderBench, TheClipBoxIsTestedOnTheUndisplacedPosition) {
    // Points whose undisplaced x lies just outside, on, and inside the box's
    // lower face; each is displaced up by half the target, so it shows at its
    // own column in the upper half.
    const float edge = 0.25f;
    clipMin = {edge, -3.4e38f, -3.4e38f};
    clipMax = {0.75f, 3.4e38f, 3.4e38f};
    const std::vector<float> positions = {edge, -0.5f, 0, 0.5f, -0.5f, 0, 0.75f, -0.5f, 0};
    std::vector<float> up;
    for (int i = 0; i < 3; ++i) up.insert(up.end(), {0.0f, 1.0f, 0.0f});
    glPointSize(1.0f);
    Draw(programs_.flat, GL_POINTS, positions, up);
    // Pixel column of x: (x + 1) / 2 * kSize; row of y = 0.5: 48.
    auto drawn = [&](float x) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (Read(int((x + 1.0f) * 0.5f * kSize) + dx, 48 + dy)[3] != 0) return true;
        return false;
    };
    EXPECT_TRUE(drawn(edge));                         // on the lower face: kept
    EXPECT_TRUE(drawn(0.5f));
    EXPECT_TRUE(drawn(0.75f));                        // on the upper face: kept

    // A point outside the box stays clipped even when its displacement moves it
    // into the box, and one inside is drawn wherever it is displaced to.
    Draw(programs_.flat, GL_POINTS, {0.0f, 0.0f, 0, 0.5f, 0.0f, 0}, {0.5f, 0.5f, 0, -1.25f, 0.5f, 0});
    EXPECT_EQ(Read(int(0.75f * kSize), int(0.75f * kSize))[3], 0);
    EXPECT_NE(Read(int(0.125f * kSize), int(0.75f * kSize))[3], 0);
}

TEST_F(ShaderBench, JustOutsideTheBoxIsClippedOnEitherSide) {
    clipMin = {0.25f, -3.4e38f, -3.4e38f};
    clipMax = {0.75f, 3.4e38f, 3.4e38f};
    struct Case {
        float x;
        int column;
        bool drawn;
    } cases[] = {{std::nextafter(0.25f, -1.0f), 40, false}, {0.25f, 40, true}, {0.75f, 56, true},
                 {std::nextafter(0.75f, 1.0f), 56, false}};
    for (const Case& c : cases) {
        Draw(programs_.flat, GL_POINTS, {c.x, 0.0f, 0}, {0, 0, 0});
        EXPECT_EQ(Read(c.column, 32)[3] != 0, c.drawn) << c.x;
    }
}

// The lit program, unlit, for a field value: the jet colour it maps to.
std::array<int, 4> Expected(float t) {
    const Rgb c = Jet(t);
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)), 255};
}

TEST_F(ShaderBench, FieldValuesTakeTheirJetColourWhateverTheSignOfTheEnvelope) {
    const ShaderProgram& lit = programs_.lit;
    glUseProgram(lit.program);
    glUniform1i(lit.uHasField, 1);
    glUniform1i(lit.uUnlit, 1);
    glUniform1f(lit.uColorMin, -2.0f);
    glUniform1f(lit.uColorMax, 2.0f);
    struct Case {
        float value, envelope, t;
    } cases[] = {{-2.0f, 1.0f, 0.0f}, {-2.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.5f}, {1.0f, -1.0f, 0.75f},
                 {1.0f, 0.5f, 0.625f}, {7.0f, 1.0f, 1.0f}, {-9.0f, -1.0f, 0.0f}};
    for (const Case& c : cases) {
        glUseProgram(lit.program);
        glUniform1f(lit.uAnimationEnvelope, c.envelope);
        Draw(lit, GL_TRIANGLES, kHalves, std::vector<float>(kHalves.size(), 0.0f), std::vector<float>(kHalves.size() / 3, c.value));
        const auto seen = Read(32, 32), want = Expected(c.t);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(seen[k], want[k], 1) << c.value << " at " << c.envelope;
    }
    // A range of no width shows the middle colour instead of dividing by zero.
    glUseProgram(lit.program);
    glUniform1f(lit.uAnimationEnvelope, 1.0f);
    glUniform1f(lit.uColorMax, -2.0f);
    Draw(lit, GL_TRIANGLES, kHalves, std::vector<float>(kHalves.size(), 0.0f), std::vector<float>(kHalves.size() / 3, 5.0f));
    const auto middle = Read(32, 32), want = Expected(0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(middle[k], want[k], 1);
}

TEST_F(ShaderBench, AFaceIsLitTheSameFromBothSidesAndAsTheFormulaSays) {
    const ShaderProgram& lit = programs_.lit;
    glUseProgram(lit.program);
    glUniform1i(lit.uHasField, 0);
    glUniform1i(lit.uUnlit, 0);
    glUniform1f(lit.uAnimationEnvelope, 1.0f);
    // A face facing the eye at z = -0.5 (eye space), wound both ways.
    const std::vector<float> ccw = {-1, -1, -0.5f, 1, -1, -0.5f, 1, 1, -0.5f};
    const std::vector<float> cw = {-1, -1, -0.5f, 1, 1, -0.5f, 1, -1, -0.5f};
    Draw(lit, GL_TRIANGLES, ccw, std::vector<float>(9, 0.0f));
    const auto front = Read(40, 10);
    Draw(lit, GL_TRIANGLES, cw, std::vector<float>(9, 0.0f));
    const auto back = Read(40, 10);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(front[k], back[k]);
    // At this pixel the fragment lies at (x, y, -0.5): the eye direction is its negation.
    const float x = (40.5f / kSize) * 2 - 1, y = (10.5f / kSize) * 2 - 1;
    const float length = std::sqrt(x * x + y * y + 0.25f);
    const float toEye[3] = {-x / length, -y / length, 0.5f / length}, normal[3] = {0, 0, 1};
    const Rgb c = ShadeLit(kUnfieldedFaceColour, normal, toEye);
    const int want[3] = {int(std::lround(std::min(c.r, 1.0f) * 255)), int(std::lround(std::min(c.g, 1.0f) * 255)),
                         int(std::lround(std::min(c.b, 1.0f) * 255))};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(front[k], want[k], 1) << k;
}

TEST_F(ShaderBench, AStageThatDoesNotCompileIsLoggedAndTheOthersStillBuild) {
    struct Capture : wxLog {
        wxString text;
        void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
            if (level == wxLOG_Error) text += msg + "\n";
        }
    } capture;
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    const GLuint broken = CompileProgram("#version 150 compatibility\nvoid main() { this is not GLSL }\n",
                                         FlatFragmentShaderSource(), "flat");
    const GLuint pick = CompileProgram(CommonVertexShaderSource(), PickFragmentShaderSource(), "pick");
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(broken, 0u);
    EXPECT_NE(pick, 0u);
    EXPECT_TRUE(capture.text.StartsWith("Shader compile error (flat): ")) << capture.text;
    glDeleteProgram(pick);
}

}  // namespace
