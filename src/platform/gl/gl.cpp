// OpenGL entry points: the pointer table and its one-time resolution.
#include "platform/gl/gl.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/gl/entry_points.h"
#include "platform/gl/library.h"
#include "platform/gl_context.h"

namespace platform::gl {

// The table: one pointer a function, null until ResolveGLEntryPoints has filled it.
#define TEXSCENE_GL_DEFINE(name, ret, params, ...) name##Proc name = nullptr;
TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_DEFINE)
#undef TEXSCENE_GL_DEFINE

namespace {

constexpr GLenum kGLVersion = 0x1F02;
constexpr GLenum kGLExtensions = 0x1F03;
using GetStringProc = const GLubyte* (*)(GLenum name);

// What the current context lacks that the program works around: set by each resolution, read through
// CurrentGLFallbacks. One for the process, like the table.
GLFallbacks fallbacks;

// What the program needs of the context beyond entry points, and the fallback set when it is missing.
struct FeatureFallback {
  Requirement offeredBy;
  bool GLFallbacks::*flag;
};
const FeatureFallback kFeatureFallbacks[] = {
    {{2, 0, "GL_ARB_texture_non_power_of_two"}, &GLFallbacks::powerOfTwoSidesOnly},
};

// One entry of the table as TEXSCENE_GL_FUNCTIONS gives it (see there).
struct GLEntry {
  const char* name;
  void** slot;
  Requirement requirement = {};
  Requirement otherWay = {};
  bool GLFallbacks::*fallback = nullptr;
};

const GLEntry kEntries[] = {
#define TEXSCENE_GL_ENTRY(name, ret, params, ...) {#name, reinterpret_cast<void**>(&name), __VA_ARGS__},
    TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_ENTRY)
#undef TEXSCENE_GL_ENTRY
};

void* LookupThroughCurrentContext(const char* name) {
  return CurrentGLContext()->GetProcAddress(name);
}

void ClearTable() {
#define TEXSCENE_GL_CLEAR(name, ret, params, ...) name = nullptr;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_CLEAR)
#undef TEXSCENE_GL_CLEAR
}

}  // namespace

bool LoadOpenGLLibrary(const char* fileName) {
  return OpenLibrary(fileName);
}

void ResolveGLEntryPoints() {
  if (CurrentGLContext() == nullptr) {
    ClearTable();
    throw Error("OpenGL", "no OpenGL context is current to resolve the entry points with");
  }
  ResolveGLEntryPoints(&LookupThroughCurrentContext);
}

void ResolveGLEntryPoints(ProcLookup lookup) {
  const auto getString = reinterpret_cast<GetStringProc>(lookup("glGetString"));
  if (getString == nullptr) {
    ClearTable();
    throw Error("OpenGL", "required entry points are missing: glGetString");
  }
  const char* version = reinterpret_cast<const char*>(getString(kGLVersion));
  ContextOffer offer;
  if (version == nullptr || std::sscanf(version, "%d.%d", &offer.major, &offer.minor) != 2) {
    // Nothing can be checked against a context that does not say what it is: an indirect
    // (server-side) GLX context answers with an empty string, and with no context current there is no
    // answer at all.
    ClearTable();
    throw Error("OpenGL",
                "the OpenGL context reports no version at all (an indirect GLX context? texscene needs "
                "direct rendering)");
  }
  offer.extensions = reinterpret_cast<const char*>(getString(kGLExtensions));
  std::vector<EntryPoint> entries;
  for (const GLEntry& entry : kEntries) {
    entries.push_back(
        {entry.name, entry.slot, entry.requirement, entry.fallback != nullptr ? &entry.otherWay : nullptr});
  }
  fallbacks = GLFallbacks{};
  const std::vector<const char*> missing = FillEntryPoints(entries, lookup, offer);
  if (!missing.empty()) {
    throw Error("OpenGL", "required entry points are missing: " + NameList(missing));
  }
  for (const GLEntry& entry : kEntries) {
    if (entry.fallback != nullptr && *entry.slot == nullptr) fallbacks.*entry.fallback = true;
  }
  for (const FeatureFallback& fallback : kFeatureFallbacks) {
    if (!Offers(offer, fallback.offeredBy)) fallbacks.*fallback.flag = true;
  }
}

GLFallbacks CurrentGLFallbacks() {
  return fallbacks;
}

void InstallGLFallbacks(const GLFallbacks& installed) {
  fallbacks = installed;
}

GLTable CurrentGLTable() {
  GLTable table;
#define TEXSCENE_GL_GET(name, ret, params, ...) table.name = name;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_GET)
#undef TEXSCENE_GL_GET
  return table;
}

void InstallGLTable(const GLTable& table) {
#define TEXSCENE_GL_SET(name, ret, params, ...) name = table.name;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_SET)
#undef TEXSCENE_GL_SET
}

}  // namespace platform::gl
