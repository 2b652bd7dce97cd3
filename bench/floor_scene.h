// What every floor program does the same way, whatever makes its window (bench/floor.cpp with Xlib
// alone, bench/floor_gtk.cpp with GTK): the framebuffer texscene's OpenGL control takes, the three
// pictures decoded with gdk-pixbuf and uploaded straight from the decoder's rows with mipmaps, and
// texscene's 38-quad scene. Needs a current GL context for the uploads and the drawing.
#pragma once

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace floor_scene {

constexpr int kWidth = 348;
constexpr int kHeight = 354;
constexpr int kLeft = 259;
constexpr int kTop = 80;
constexpr std::int64_t kFrameIntervalUs = 40'000;

// Prints "NAME: message" and ends the program with status 1 (the floors' one reporting path).
[[noreturn]] void Fail(const std::string& message);
void SetProgramName(const char* name);

// The framebuffer texscene's OpenGL control takes: the same configurations, the same choice.
GLXFBConfig ChooseConfig(Display* display, int screen);

// The scene's textures, made in texscene's order (tree, icon, background), and the GL state it sets
// once; the icon's image is the one texscene shows for a screen of `screenDepth` bits.
struct Textures {
  GLuint background = 0;
  GLuint icon = 0;
  GLuint tree = 0;
};
Textures LoadScene(int screenDepth);
void ReleaseScene(const Textures& textures);

// Every image of the icon file `data` (texscene's own icon), decoded as texscene decodes a window icon's
// images: PNG entries with the PNG decoder, bitmap entries as one-image icons with the icon decoder; in
// the file's order, one reference each for the caller.
std::vector<GdkPixbuf*> DecodeIconImages(const std::uint8_t* data, std::size_t size);

// One frame of the scene with the icons at `angle` degrees (the buffer swap is the caller's).
void DrawFrame(const Textures& textures, float angle);

// The icons' next angle, as texscene turns them: 1 degree a frame, 360 shown once, then 1 again.
inline float NextAngle(float angle) { return angle >= 360.0f ? 1.0f : angle + 1.0f; }

}  // namespace floor_scene
