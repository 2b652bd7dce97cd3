// OpenGL entry points: the pointer table, the library load and the one-time resolution.
#include "platform/gl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/gl_library.h"

namespace gl {

// Resolves the OpenGL functions the program calls at run time. One macro list is expanded for the
// pointers, for the table of names and slots, and for clearing and copying them, so these cannot
// drift apart. Resolution gets glGetString from a lookup, reads the context's version and
// extensions through it, then fills each slot its requirement allows. Either all pointers end up
// set, or all are null and an exception lists what is missing. The pointers are globals of the
// namespace, so resolution needs a current context and must come before the first GL call.
#define TEXSCENE_GL_DEFINE(name, ret, params) name##Proc name = nullptr;
TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_DEFINE)
#undef TEXSCENE_GL_DEFINE

namespace {

constexpr GLenum kGLVersion = 0x1F02;
constexpr GLenum kGLExtensions = 0x1F03;
using GetStringProc = const GLubyte* (*)(GLenum name);

// What a context must offer before a function may be called, beyond the OpenGL 1.1 that every
// implementation has: a version (major, minor), or one of the named extensions.
struct Requirement {
  int major = 1;
  int minor = 1;
  const char* extension = nullptr;  // with its own entry-point name, tried when the version is lower
  const char* extensionName = nullptr;
  const char* secondExtension = nullptr;  // also satisfies the core name
};

struct Entry {
  const char* name;
  void** slot;
  Requirement requirement;
};

std::vector<Entry> Entries() {
  std::vector<Entry> entries;
// Each slot's address is stored as void**, so that one loop can fill pointers of different
// function types; the empty requirement means OpenGL 1.1.
#define TEXSCENE_GL_ENTRY(name, ret, params) entries.push_back({#name, reinterpret_cast<void**>(&name), {}});
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_ENTRY)
#undef TEXSCENE_GL_ENTRY
  for (Entry& entry : entries) {
    if (std::strcmp(entry.name, "glActiveTexture") == 0) {
      entry.requirement = {1, 3, "GL_ARB_multitexture", "glActiveTextureARB", nullptr};
    } else if (std::strcmp(entry.name, "glGenerateMipmap") == 0) {
      // A 2.1 context with GL_ARB_framebuffer_object gets the core name; one with only
      // GL_EXT_framebuffer_object gets glGenerateMipmapEXT.
      entry.requirement = {3, 0, "GL_EXT_framebuffer_object", "glGenerateMipmapEXT",
                           "GL_ARB_framebuffer_object"};
    }
  }
  return entries;
}

bool HasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr || name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
    // Only whole words count: GL_EXT_texture found inside GL_EXT_texture3D is rejected for the '3'
    // after it, and the search resumes one character further on. The test for the start of the
    // list comes first, so at[-1] never reads before it.
    const bool startsWord = at == extensions || at[-1] == ' ';
    const bool endsWord = at[length] == ' ' || at[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

void* LookupThroughGLX(const char* name) {
  using GetProcAddressProc = void* (*)(const GLubyte*);
  // Looked up once, on the first call. SystemProcLookup has already made sure the symbol exists
  // before it hands this function out.
  static const auto getProcAddress =
      reinterpret_cast<GetProcAddressProc>(gl_library::Symbol("glXGetProcAddressARB"));
  return getProcAddress(reinterpret_cast<const GLubyte*>(name));
}

void ClearTable() {
#define TEXSCENE_GL_CLEAR(name, ret, params) name = nullptr;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_CLEAR)
#undef TEXSCENE_GL_CLEAR
}

}  // namespace

bool LoadOpenGLLibrary(const char* fileName) { return gl_library::Open(fileName); }

ProcLookup SystemProcLookup() {
  if (gl_library::Symbol("glXGetProcAddressARB") == nullptr) {
    throw PlatformError("OpenGL", "libGL.so.1 is not available: no glXGetProcAddressARB to resolve entry points");
  }
  return &LookupThroughGLX;
}

void ResolveGLEntryPoints() { ResolveGLEntryPoints(SystemProcLookup()); }

void ResolveGLEntryPoints(ProcLookup lookup) {
  std::string missing;
  const auto getString = reinterpret_cast<GetStringProc>(lookup("glGetString"));
  const char* version = nullptr;
  const char* extensions = nullptr;
  if (getString != nullptr) {
    version = reinterpret_cast<const char*>(getString(kGLVersion));
    extensions = reinterpret_cast<const char*>(getString(kGLExtensions));
  }
  if (version == nullptr) {
    // Text in `missing` is enough to make the function throw at the end, whatever the loop finds.
    missing = "glGetString (no current context?)";
  }
  int major = 0;
  int minor = 0;
  if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) != 2) {
    // A string with only one readable number would leave `major` set, so both go back to 0 and no
    // version requirement is met.
    major = minor = 0;
  }

  for (const Entry& entry : Entries()) {
    const Requirement& need = entry.requirement;
    // The offer is checked before the lookup because glXGetProcAddressARB may return a pointer
    // even for a function the context does not support. For a need of 3.0, version 2.1 fails both
    // comparisons and only the second extension can still allow the core name.
    const bool coreOffered = major > need.major || (major == need.major && minor >= need.minor) ||
                             HasExtension(extensions, need.secondExtension);
    void* pointer = coreOffered ? lookup(entry.name) : nullptr;
    if (pointer == nullptr && HasExtension(extensions, need.extension)) {
      pointer = lookup(need.extensionName);
    }
    *entry.slot = pointer;
    if (pointer == nullptr) {
      missing += missing.empty() ? "" : ", ";
      missing += entry.name;
    }
  }
  if (!missing.empty()) {
    // The loop has already stored the pointers it did find; clearing them keeps a half-filled
    // table from being used.
    ClearTable();
    throw PlatformError("OpenGL", "required entry points are missing: " + missing);
  }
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

}  // namespace gl
