// Test support: one GTK application and one hidden form with an OpenGL control per test process,
// whose context is current and whose GL entry points are resolved; plus a few GL read-back helpers
// that the program itself has no use for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framebuffer_choice.h"
#include "platform/gtk/opengl_control.h"

// Creates the context on first use (Xvfb must be running; ./test provides it) and makes it current.
TOpenGLControl& TestGLContext();
// The framebuffer that context was made with, as its resolution told -v's reporter.
const platform::ChosenFramebuffer& TestGLFramebuffer();

// GL queries for tests, resolved through GLX. All act on the texture bound to GL_TEXTURE_2D.
namespace testgl {
int BoundTexture2D();           // GL_TEXTURE_BINDING_2D of the active unit
int ActiveTextureUnit();        // GL_ACTIVE_TEXTURE - GL_TEXTURE0
int LevelWidth(int level);      // GL_TEXTURE_WIDTH of a level
int LevelHeight(int level);
int LevelInternalFormat(int level);
// The RGBA bytes of a level of the texture named `texture`, top row (t = 0) first. Rebinds 0 after.
std::vector<uint8_t> ReadTextureRGBA(unsigned texture, int level);
// RGBA bytes of the back buffer's pixel (x, y) from the bottom left.
std::vector<uint8_t> ReadPixel(int x, int y);
int TexParameter(unsigned texture, unsigned pname);
bool IsTexture(unsigned texture);
std::string String(unsigned name);  // glGetString: GL_VENDOR 0x1F00, GL_RENDERER 0x1F01, GL_VERSION 0x1F02
}  // namespace testgl
