// OpenGL entry points: the pointer table and its one-time resolution.
#include "platform/gl/gl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/gl/entry_points.h"
#include "platform/gl/library.h"
#include "platform/gl_context.h"

namespace platform::gl {

// The table: one pointer a function, null until ResolveGLEntryPoints has filled it.
#define TEXSCENE_GL_DEFINE(name, ret, params) name##Proc name = nullptr;
TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_DEFINE)
#undef TEXSCENE_GL_DEFINE

namespace {

constexpr GLenum kGLVersion = 0x1F02;
constexpr GLenum kGLExtensions = 0x1F03;
using GetStringProc = const GLubyte* (*)(GLenum name);

GLFallbacks fallbacks;

// Entry points the program can do without where the context offers another way: the entry, what
// offers the other way, and the fallback that then takes the entry's place.
struct EntryFallback {
  const char* entry;
  Requirement otherWay;
  bool GLFallbacks::*flag;
};
const EntryFallback kEntryFallbacks[] = {
    {"glGenerateMipmap", {1, 4, "GL_SGIS_generate_mipmap"}, &GLFallbacks::generateMipmapParameter},
};

// What the program needs of the context beyond entry points, and the fallback set when it is missing.
struct FeatureFallback {
  Requirement offeredBy;
  bool GLFallbacks::*flag;
};
const FeatureFallback kFeatureFallbacks[] = {
    {{2, 0, "GL_ARB_texture_non_power_of_two"}, &GLFallbacks::powerOfTwoSidesOnly},
};

std::vector<EntryPoint> Entries() {
  std::vector<EntryPoint> entries;
#define TEXSCENE_GL_ENTRY(name, ret, params) entries.push_back({#name, reinterpret_cast<void**>(&name), {}});
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_ENTRY)
#undef TEXSCENE_GL_ENTRY
  for (EntryPoint& entry : entries) {
    if (std::strcmp(entry.name, "glActiveTexture") == 0) {
      entry.requirement = {1, 3, "GL_ARB_multitexture", "glActiveTextureARB", nullptr};
    } else if (std::strcmp(entry.name, "glGenerateMipmap") == 0) {
      entry.requirement = {3, 0, "GL_EXT_framebuffer_object", "glGenerateMipmapEXT",
                           "GL_ARB_framebuffer_object"};
    }
    for (const EntryFallback& fallback : kEntryFallbacks) {
      if (std::strcmp(entry.name, fallback.entry) == 0) entry.otherWay = &fallback.otherWay;
    }
  }
  return entries;
}

void* LookupThroughCurrentContext(const char* name) {
  return CurrentGLContext()->GetProcAddress(name);
}

void ClearTable() {
#define TEXSCENE_GL_CLEAR(name, ret, params) name = nullptr;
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
  const std::vector<EntryPoint> entries = Entries();
  fallbacks = GLFallbacks{};
  const std::vector<const char*> missing = FillEntryPoints(entries, lookup, offer);
  if (!missing.empty()) {
    throw Error("OpenGL", "required entry points are missing: " + NameList(missing));
  }
  for (const EntryFallback& fallback : kEntryFallbacks) {
    for (const EntryPoint& entry : entries) {
      if (std::strcmp(entry.name, fallback.entry) == 0 && *entry.slot == nullptr)
        fallbacks.*fallback.flag = true;
    }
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
#define TEXSCENE_GL_GET(name, ret, params) table.name = name;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_GET)
#undef TEXSCENE_GL_GET
  return table;
}

void InstallGLTable(const GLTable& table) {
#define TEXSCENE_GL_SET(name, ret, params) name = table.name;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_SET)
#undef TEXSCENE_GL_SET
}

}  // namespace platform::gl
