// OpenGL entry points: the pointer table and its one-time resolution.
#include "platform/gl/gl.h"

#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/gl/entry_points.h"
#include "platform/gl_context.h"

namespace platform::gl {

GLTable entryPoints;

namespace {

constexpr GLenum kGLVersion = 0x1F02;
constexpr GLenum kGLExtensions = 0x1F03;
using GetStringProc = const GLubyte* (*)(GLenum name);

// What the current context lacks that the program works around: set by each resolution, read through
// CurrentGLFallbacks. One for the process, like the table.
GLFallbacks fallbacks;

void* LookupThroughCurrentContext(const char* name) {
  return CurrentGLContext()->GetProcAddress(name);
}

}  // namespace

void ResolveGLEntryPoints() {
  if (CurrentGLContext() == nullptr) {
    entryPoints = {};
    throw Error("OpenGL", "no OpenGL context is current to resolve the entry points with");
  }
  ResolveGLEntryPoints(&LookupThroughCurrentContext);
}

void ResolveGLEntryPoints(ProcLookup lookup) {
  const auto getString = reinterpret_cast<GetStringProc>(lookup("glGetString"));
  if (getString == nullptr) {
    entryPoints = {};
    throw Error("OpenGL", "required entry points are missing: glGetString");
  }
  const char* version = reinterpret_cast<const char*>(getString(kGLVersion));
  ContextOffer offer;
  if (version == nullptr || std::sscanf(version, "%d.%d", &offer.major, &offer.minor) != 2) {
    // Nothing can be checked against a context that does not say what it is: an indirect
    // (server-side) GLX context answers with an empty string, and with no context current there is no
    // answer at all.
    entryPoints = {};
    throw Error("OpenGL",
                "the OpenGL context reports no version at all (an indirect GLX context? texscene needs "
                "direct rendering)");
  }
  offer.extensions = reinterpret_cast<const char*>(getString(kGLExtensions));
  const EntryPoint entries[] = {
#define TEXSCENE_GL_ENTRY(name, ret, params, ...) \
  {#name, reinterpret_cast<void**>(&entryPoints.name), __VA_ARGS__},
      TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_ENTRY)
#undef TEXSCENE_GL_ENTRY
  };
  fallbacks = GLFallbacks{};
  const std::vector<const char*> missing = FillEntryPoints(entries, lookup, offer);
  if (!missing.empty()) {
    throw Error("OpenGL", "required entry points are missing: " + NameList(missing));
  }
  fallbacks.generateMipmapParameter = glGenerateMipmap == nullptr;
  fallbacks.powerOfTwoSidesOnly = !Offers(offer, {2, 0, "GL_ARB_texture_non_power_of_two"});
}

GLFallbacks CurrentGLFallbacks() {
  return fallbacks;
}

void InstallGLFallbacks(const GLFallbacks& installed) {
  fallbacks = installed;
}

GLTable CurrentGLTable() {
  return entryPoints;
}

void InstallGLTable(const GLTable& table) {
  entryPoints = table;
}

}  // namespace platform::gl
