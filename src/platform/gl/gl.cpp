// OpenGL entry points: the pointer table and its one-time resolution.
#include "platform/gl/gl.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/gl/entry_points.h"
#include "platform/gl_context.h"

namespace platform::gl {

// Holds the process's one table of GL pointers and fills it for the context that is current.
// Resolution has a fixed order: glGetString, the version and extensions read through it, the whole
// table, then the fallbacks and the report to whoever asked for one. A failure at any of the
// lookup or version steps leaves the table null and throws. Table, fallbacks and reporter are
// plain globals without a lock, and a later resolution overwrites the first two.
GLTable entryPoints;

namespace {

constexpr GLenum kGLVendor = 0x1F00;
constexpr GLenum kGLRenderer = 0x1F01;
constexpr GLenum kGLVersion = 0x1F02;
constexpr GLenum kGLExtensions = 0x1F03;
constexpr GLenum kGLMaxTextureSize = 0x0D33;
using GetStringProc = const GLubyte* (*)(GLenum name);
using GetIntegervProc = void (*)(GLenum name, GLint* values);

GLFallbacks fallbacks;   // set by each resolution; one for the process, like the table
int maxTextureSize = 0;  // likewise
std::function<void(const GLContextFacts&)> reporter;

}  // namespace

void ResolveGLEntryPoints() {
  if (CurrentGLContext() == nullptr) {
    entryPoints = {};
    throw Error("OpenGL", "no OpenGL context is current to resolve the entry points with");
  }
  // The lambda captures nothing, so it converts to the plain function pointer ProcLookup; it asks
  // for the current context anew at each lookup.
  ResolveGLEntryPoints([](const char* name) { return CurrentGLContext()->GetProcAddress(name); });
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
    // Nothing can be checked against a context that does not say what it is: an indirect GLX context
    // answers with an empty string, and with no context current there is no answer at all.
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
  maxTextureSize = 0;
  const std::vector<const char*> missing = FillEntryPoints(entries, lookup, offer);
  if (!missing.empty()) {
    throw Error("OpenGL", "required entry points are missing: " + NameList(missing));
  }
  fallbacks.generateMipmapParameter = glGenerateMipmap == nullptr;
  fallbacks.powerOfTwoSidesOnly = !Offers(offer, {2, 0, "GL_ARB_texture_non_power_of_two"});
  // Asked here, beside GL_VERSION and outside the table: the program's own GL calls stay those it draws
  // with. A texture above the limit is refused by GL (GL_INVALID_VALUE), which the uploads do not read.
  if (const auto getIntegerv = reinterpret_cast<GetIntegervProc>(lookup("glGetIntegerv"))) {
    GLint size = 0;
    getIntegerv(kGLMaxTextureSize, &size);
    maxTextureSize = size > 0 ? size : 0;
  }
  if (!reporter) return;
  const auto text = [&](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(getString(name));
    return std::string(value != nullptr ? value : "");
  };
  const GLContext* context = CurrentGLContext();
  reporter({text(kGLVendor), text(kGLRenderer), version, context ? context->Chosen() : ChosenFramebuffer{},
            fallbacks});
}

void SetGLContextReporter(std::function<void(const GLContextFacts&)> newReporter) {
  // Takes effect from the next resolution; one that has already happened is not reported again.
  reporter = std::move(newReporter);
}

std::array<std::string, 2> DescribeGLContext(const GLContextFacts& facts) {
  const GLFallbacks& f = facts.fallbacks;
  std::string line = "GL: " + facts.vendor + ", " + facts.renderer + ", " + facts.version +
                     "; fallbacks: " + (f == GLFallbacks{} ? "none" : "") +
                     (f.generateMipmapParameter ? "mipmaps by GL_GENERATE_MIPMAP" : "") +
                     (f.generateMipmapParameter && f.powerOfTwoSidesOnly ? ", " : "") +
                     (f.powerOfTwoSidesOnly ? "power-of-two sides only" : "");
  const FramebufferConfig& c = facts.framebuffer.config;
  char framebuffer[160];
  std::snprintf(framebuffer, sizeof framebuffer,
                "framebuffer: config 0x%x, visual 0x%x depth %d, RGBA %d/%d/%d/%d, depth %d, stencil %d, %s",
                c.id, c.visualId, c.visualDepth, c.red, c.green, c.blue, c.alpha, c.depth, c.stencil,
                c.doubleBuffer ? "double-buffered" : "single-buffered");
  // With 3 tried of 40, the second line gains "; 3 of the screen's 40 configurations tried"; a
  // first choice that worked needs no such note.
  if (facts.framebuffer.tried <= 1) return {line, framebuffer};
  return {line, framebuffer + ("; " + std::to_string(facts.framebuffer.tried)) + " of the screen's " +
                    std::to_string(facts.framebuffer.offered) + " configurations tried"};
}

GLFallbacks CurrentGLFallbacks() {
  return fallbacks;
}

void InstallGLFallbacks(const GLFallbacks& installed) {
  // Lasts only until the next resolution that reaches its fill, which works the values out again.
  fallbacks = installed;
}

int CurrentMaxTextureSize() {
  return maxTextureSize;
}

void InstallMaxTextureSize(int size) {
  maxTextureSize = size;
}

}  // namespace platform::gl
