// The 3D view's three GLSL programs ("flat", "pick", "lit"; sources in
// core/views/Shading.h) compiled for one OpenGL context, with the locations of
// their inputs. A program that failed holds 0 and its locations -1; the draw
// passes skip what needs it.
//
// Include <GL/glew.h> before any other OpenGL header.
#pragma once

#include <GL/glew.h>

// Compiles one stage and attaches it to the program; on failure logs "Shader
// compile error (<name>): <driver's log>" and returns false.
bool CompileStage(GLuint program, GLenum stageType, const char* source, const char* programName);

// Builds a program from a vertex and a fragment source, its output fragColor
// on colour 0 and aPosition on attribute 0 (which a compatibility context
// needs for drawing); 0 after a failed stage or a failed link (logged as
// "Shader link error (<name>): <driver's log>").
GLuint CompileProgram(const char* vertexSource, const char* fragmentSource, const char* programName);

struct ShaderProgram {
    GLuint program = 0;
    // Attributes.
    GLint aPosition = -1, aDisplacement = -1, aFieldValue = -1;
    // Uniforms of all programs.
    GLint uModelView = -1, uProjection = -1, uDisplacementMultiplier = -1, uClipBoundaryMin = -1,
          uClipBoundaryMax = -1;
    // "flat".
    GLint uColor = -1, uFacingColors = -1, uBackColor = -1;
    // "lit".
    GLint uHasField = -1, uColorMin = -1, uColorMax = -1, uAnimationEnvelope = -1, uUnlit = -1;

    // Takes a built program (0 leaves everything unset) and looks up its inputs.
    void Take(GLuint built);
};

struct ShaderPrograms {
    ShaderProgram flat, pick, lit;

    // Builds "flat", "pick" and "lit" in that order; one that fails does not
    // keep the others from being built. The context must be current and offer
    // OpenGL 3.2.
    void Build();
    // Deletes the programs (the context current) and zeroes them.
    void Release();
};
