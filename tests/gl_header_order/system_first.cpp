// The system's GL header (through GLX's, as glx/ includes it) before the entry-point header, in one
// translation unit: see gl_header_order_test.
#include <GL/glx.h>

#include "platform/gl/gl.h"
#include "gl_header_order/system_first.h"

namespace platform::gl {
namespace {

[[maybe_unused]] void DrawCallSite() {
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace
}  // namespace platform::gl

namespace glheaderorder {

std::vector<unsigned> EnumerantsWithTheSystemsHeaderFirst() {
  using namespace platform::gl;
  return {GL_TEXTURE_2D,     GL_QUADS,         GL_BLEND,        GL_SRC_ALPHA,   GL_ONE_MINUS_SRC_ALPHA,
          GL_DEPTH_TEST,     GL_LESS,          GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_PROJECTION,
          GL_MODELVIEW,      GL_TEXTURE0,      GL_RGB,          GL_RGBA,        GL_BGR,
          GL_BGRA,           GL_LUMINANCE,     GL_RGB8,         GL_RGBA8,       GL_UNSIGNED_BYTE,
          GL_UNSIGNED_BYTE_3_3_2, GL_GENERATE_MIPMAP, GL_TRUE,  GL_FALSE};
}

const platform::gl::GLTable* TableWithTheSystemsHeaderFirst() {
  return &platform::gl::entryPoints;
}

}  // namespace glheaderorder
