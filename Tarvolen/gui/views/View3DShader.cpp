/*
 * Turns GLSL sources into linked programs and records where their inputs are.
 * ShaderPrograms::Build sends each pair of sources through CompileProgram, which calls
 * CompileStage for both stages, and passes the resulting id to Take. A failure travels as id 0, so
 * no step throws. There is no destructor that frees the programs: Release has to be called while
 * the context is still current.
 */
#include "views/View3DShader.h"

#include <string>

#include <wx/log.h>

#include "views/Shading.h"

namespace {

constexpr GLsizei kInfoLogSize = 2048;

// The driver's log of a shader or program (at most kInfoLogSize bytes).
template <class GetInfoLog>
std::string InfoLog(GLuint object, GetInfoLog get) {
    // Zeroed, so the message is empty and not garbage if the driver writes no log.
    char log[kInfoLogSize] = {};
    get(object, kInfoLogSize, nullptr, log);
    return log;
}

}  // namespace

bool CompileStage(GLuint program, GLenum stageType, const char* source, const char* programName) {
    const GLuint shader = glCreateShader(stageType);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // The failed shader is deleted here, while the program stays with the caller to delete.
    if (compiled != GL_TRUE) {
        wxLogError("Shader compile error (%s): %s", programName, InfoLog(shader, glGetShaderInfoLog));
        glDeleteShader(shader);
        return false;
    }
    glAttachShader(program, shader);
    glDeleteShader(shader);  // stays attached until the program goes
    return true;
}

GLuint CompileProgram(const char* vertexSource, const char* fragmentSource, const char* programName) {
    const GLuint program = glCreateProgram();
    if (!CompileStage(program, GL_VERTEX_SHADER, vertexSource, programName) ||
        !CompileStage(program, GL_FRAGMENT_SHADER, fragmentSource, programName)) {
        glDeleteProgram(program);
        return 0;
    }
    // Both bindings take effect at link time only, so they must come before glLinkProgram.
    glBindFragDataLocation(program, 0, "fragColor");
    glBindAttribLocation(program, 0, "aPosition");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        wxLogError("Shader link error (%s): %s", programName, InfoLog(program, glGetProgramInfoLog));
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Overwrites the held id without deleting it, so call Release before building again.
void ShaderProgram::Take(GLuint built) {
    *this = ShaderProgram{};
    program = built;
    if (!program) return;
    // A name that is not active in a program yields -1, so one list of lookups serves all three
    // programs.
    aPosition = glGetAttribLocation(program, "aPosition");
    aDisplacement = glGetAttribLocation(program, "aDisplacement");
    aFieldValue = glGetAttribLocation(program, "aFieldValue");
    auto uniform = [this](const char* name) { return glGetUniformLocation(program, name); };
    uModelView = uniform("uModelView");
    uProjection = uniform("uProjection");
    uDisplacementMultiplier = uniform("uDisplacementMultiplier");
    uClipBoundaryMin = uniform("uClipBoundaryMin");
    uClipBoundaryMax = uniform("uClipBoundaryMax");
    uColor = uniform("uColor");
    uFacingColors = uniform("uFacingColors");
    uBackColor = uniform("uBackColor");
    uHasField = uniform("uHasField");
    uColorMin = uniform("uColorMin");
    uColorMax = uniform("uColorMax");
    uAnimationEnvelope = uniform("uAnimationEnvelope");
    uUnlit = uniform("uUnlit");
}

void ShaderPrograms::Build() {
    flat.Take(CompileProgram(CommonVertexShaderSource(), FlatFragmentShaderSource(), "flat"));
    pick.Take(CompileProgram(CommonVertexShaderSource(), PickFragmentShaderSource(), "pick"));
    lit.Take(CompileProgram(LitVertexShaderSource(), LitFragmentShaderSource().c_str(), "lit"));
}

void ShaderPrograms::Release() {
    // The reset to 0 makes a second Release do nothing.
    for (ShaderProgram* p : {&flat, &pick, &lit}) {
        if (p->program) glDeleteProgram(p->program);
        *p = ShaderProgram{};
    }
}
