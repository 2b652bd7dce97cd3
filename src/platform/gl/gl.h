// The GL entry points: the GL types and enumerants the program uses, and one table of function pointers
// named as the GL functions, filled at run time through the current context. Call sites open the
// namespace and read as plain GL; the namespace keeps their symbols from clashing with libGL's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/framebuffer_choice.h"

namespace platform::gl {

using GLenum = unsigned int;
using GLbitfield = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLfloat = float;
using GLclampf = float;
using GLubyte = unsigned char;
using GLvoid = void;

// Enumerants, with the values the OpenGL standard gives them.
inline constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
inline constexpr GLenum GL_QUADS = 0x0007;
inline constexpr GLenum GL_BLEND = 0x0BE2;
inline constexpr GLenum GL_SRC_ALPHA = 0x0302;
inline constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr GLenum GL_DEPTH_TEST = 0x0B71;
inline constexpr GLenum GL_LESS = 0x0201;
inline constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;
inline constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
inline constexpr GLenum GL_PROJECTION = 0x1701;
inline constexpr GLenum GL_MODELVIEW = 0x1700;
inline constexpr GLenum GL_TEXTURE0 = 0x84C0;
inline constexpr GLenum GL_RGB = 0x1907;
inline constexpr GLenum GL_RGBA = 0x1908;
inline constexpr GLenum GL_BGR = 0x80E0;
inline constexpr GLenum GL_BGRA = 0x80E1;
inline constexpr GLenum GL_LUMINANCE = 0x1909;
inline constexpr GLenum GL_RGB8 = 0x8051;
inline constexpr GLenum GL_RGBA8 = 0x8058;
inline constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
inline constexpr GLenum GL_UNSIGNED_BYTE_3_3_2 = 0x8032;
inline constexpr GLenum GL_GENERATE_MIPMAP = 0x8191;
inline constexpr GLint GL_TRUE = 1;
inline constexpr GLint GL_FALSE = 0;

// The entry points: X(name, return type, parameter list[, needs[, other way]]), all required. `needs`
// is what a function beyond OpenGL 1.1 asks of the context (a Requirement, entry_points.h); one with an
// `other way` may stay null where the context offers that instead (see GLFallbacks).
#define TEXSCENE_GL_FUNCTIONS(X)                                                                    \
  X(glActiveTexture, void, (GLenum texture), {1, 3, "GL_ARB_multitexture", "glActiveTextureARB"})   \
  X(glBegin, void, (GLenum mode))                                                                   \
  X(glBindTexture, void, (GLenum target, GLuint texture))                                           \
  X(glBlendFunc, void, (GLenum sfactor, GLenum dfactor))                                            \
  X(glClear, void, (GLbitfield mask))                                                               \
  X(glClearColor, void, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha))              \
  X(glDeleteTextures, void, (GLsizei n, const GLuint* textures))                                    \
  X(glDepthFunc, void, (GLenum func))                                                               \
  X(glEnable, void, (GLenum cap))                                                                   \
  X(glEnd, void, ())                                                                                \
  X(glGenTextures, void, (GLsizei n, GLuint * textures))                                            \
  X(glGenerateMipmap, void, (GLenum target),                                                        \
    {3, 0, "GL_EXT_framebuffer_object", "glGenerateMipmapEXT", "GL_ARB_framebuffer_object"},        \
    Requirement{1, 4, "GL_SGIS_generate_mipmap"})                                                   \
  X(glLoadIdentity, void, ())                                                                       \
  X(glMatrixMode, void, (GLenum mode))                                                              \
  X(glPopMatrix, void, ())                                                                          \
  X(glPushMatrix, void, ())                                                                         \
  X(glRotatef, void, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z))                              \
  X(glTexCoord2f, void, (GLfloat s, GLfloat t))                                                     \
  X(glTexImage2D, void,                                                                             \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, \
     GLenum format, GLenum type, const GLvoid* pixels))                                             \
  X(glTexParameteri, void, (GLenum target, GLenum pname, GLint param))                              \
  X(glTranslatef, void, (GLfloat x, GLfloat y, GLfloat z))                                          \
  X(glVertex3f, void, (GLfloat x, GLfloat y, GLfloat z))                                            \
  X(glViewport, void, (GLint x, GLint y, GLsizei width, GLsizei height))

// The table, null until resolved. The seam the call-order tests swap a recorder into and put back.
struct GLTable {
#define TEXSCENE_GL_MEMBER(name, ret, params, ...) \
  using name##Proc = ret(*) params;                \
  name##Proc name = nullptr;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_MEMBER)
#undef TEXSCENE_GL_MEMBER
};
extern GLTable entryPoints;
inline GLTable CurrentGLTable() {
  return entryPoints;
}
inline void InstallGLTable(const GLTable& table) {
  entryPoints = table;
}

// Each pointer under the GL function's own name.
#define TEXSCENE_GL_NAME(name, ret, params, ...) inline GLTable::name##Proc& name = entryPoints.name;
TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_NAME)
#undef TEXSCENE_GL_NAME

// Loads the GL library by file name ("libGL.so.1"); whether it loaded. Not an error when it does not:
// resolution then looks in the process's own libraries. Defined by the backend, which owns the library.
bool LoadOpenGLLibrary(const char* fileName);

// Looks up a GL function by name; null when it is unknown.
using ProcLookup = void* (*)(const char* name);

// Fills the table through the current context, checking that it offers what each function needs. Throws
// platform::Error naming every missing entry point; the table is then all null.
void ResolveGLEntryPoints();
// The same through `lookup`: the seam gl_entry_points_test answers with contexts of its own making.
void ResolveGLEntryPoints(ProcLookup lookup);

// What the current context lacks that the program works around, found by the resolution (all false
// before it). InstallGLFallbacks: the seam texture_object_test takes each way with.
struct GLFallbacks {
  // No glGenerateMipmap, but GL 1.4 or GL_SGIS_generate_mipmap: GL_GENERATE_MIPMAP before the upload.
  bool generateMipmapParameter = false;
  // Neither GL 2.0 nor GL_ARB_texture_non_power_of_two: a texture's sides must be powers of two.
  bool powerOfTwoSidesOnly = false;
  friend bool operator==(const GLFallbacks&, const GLFallbacks&) = default;
};
GLFallbacks CurrentGLFallbacks();
void InstallGLFallbacks(const GLFallbacks& fallbacks);

// The largest side of a texture the current context takes (its GL_MAX_TEXTURE_SIZE), asked at
// resolution; 0 before it, or where the context did not say. InstallMaxTextureSize: the tests' seam.
int CurrentMaxTextureSize();
void InstallMaxTextureSize(int size);

// What a resolution found, for -v: the context's GL_VENDOR, GL_RENDERER and GL_VERSION, the framebuffer
// it was made with (all zero without a current context) and the fallbacks.
struct GLContextFacts {
  std::string vendor, renderer, version;
  ChosenFramebuffer framebuffer;
  GLFallbacks fallbacks;
};
// Called by every ResolveGLEntryPoints that succeeds (an empty reporter: none, the default).
void SetGLContextReporter(std::function<void(const GLContextFacts&)> reporter);
// The two -v lines: "GL: Mesa, llvmpipe, 4.5 Mesa; fallbacks: none", "framebuffer: config 0x130, ...".
std::array<std::string, 2> DescribeGLContext(const GLContextFacts& facts);

}  // namespace platform::gl
