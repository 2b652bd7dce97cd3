// The GL entry-point header beside the system's GL header in one translation unit, in either order,
// as a unity build may combine a GLX file with one that includes the header: this file has ours first,
// gl_header_order/system_first.cpp the system's. That both compile is most of the test; what runs
// checks that the names mean the standard's values in both, however each was declared.
#include "platform/gl/gl.h"

#include <GL/glx.h>
#include <gtest/gtest.h>

#include <vector>

#include "gl_header_order/system_first.h"

namespace platform::gl {
namespace {

// A call site as the program's own modules write one, after both headers: the pointer, not libGL's
// function of the same name, and the enumerant, whichever header declared it.
[[maybe_unused]] void DrawCallSite() {
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST(GLHeaderOrder, TheNamesHaveTheStandardsValuesWhicheverHeaderCameFirst) {
  const std::vector<unsigned> standard = {0x0DE1, 0x0007, 0x0BE2, 0x0302, 0x0303, 0x0B71, 0x0201, 0x4000,
                                          0x0100, 0x1701, 0x1700, 0x84C0, 0x1907, 0x1908, 0x80E0, 0x80E1,
                                          0x1909, 0x8051, 0x8058, 0x1401, 0x8032, 0x8191, 1,      0};
  const std::vector<unsigned> oursFirst = {
      GL_TEXTURE_2D,     GL_QUADS,         GL_BLEND,        GL_SRC_ALPHA,   GL_ONE_MINUS_SRC_ALPHA,
      GL_DEPTH_TEST,     GL_LESS,          GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_PROJECTION,
      GL_MODELVIEW,      GL_TEXTURE0,      GL_RGB,          GL_RGBA,        GL_BGR,
      GL_BGRA,           GL_LUMINANCE,     GL_RGB8,         GL_RGBA8,       GL_UNSIGNED_BYTE,
      GL_UNSIGNED_BYTE_3_3_2, GL_GENERATE_MIPMAP, GL_TRUE,  GL_FALSE};
  EXPECT_EQ(oursFirst, standard);
  EXPECT_EQ(glheaderorder::EnumerantsWithTheSystemsHeaderFirst(), standard);
}

// The table is the same table in both translation units: the names are references into it.
TEST(GLHeaderOrder, BothOrdersReachTheOneTable) {
  EXPECT_EQ(glheaderorder::TableWithTheSystemsHeaderFirst(), &entryPoints);
  EXPECT_EQ(&glViewport, &entryPoints.glViewport);
}

}  // namespace
}  // namespace platform::gl
