// The floors' shared part: framebuffer choice, pictures, uploads and the scene (floor_scene.h).
#include "floor_scene.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/icon_file.h"
#include "platform/framebuffer_choice.h"
#include "platform/glx/framebuffer_configs.h"

using namespace formats;        // the icon directory reader
using namespace platform::glx;  // reading the screen's framebuffer configurations

namespace floor_scene {
namespace {

using GenerateMipmapProc = void (*)(GLenum);

const char* programName = "texscene_floor";

// --- Decoding, as plain as gdk-pixbuf allows ----------------------------------------------------------

GdkPixbuf* DecodeWith(const char* format, const uint8_t* bytes, std::size_t size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
  if (loader == nullptr) Fail(std::string("no ") + format + " decoder");
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, bytes, size, &error) && gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    gdk_pixbuf_loader_close(loader, nullptr);
    Fail(std::string("cannot decode: ") + (error != nullptr ? error->message : "?"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

GdkPixbuf* DecodeFile(const char* name) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(name, &error);
  if (pixbuf == nullptr) Fail(std::string(name) + ": " + (error != nullptr ? error->message : "?"));
  return pixbuf;
}

// One image of an icon file: a PNG entry with the PNG decoder, a bitmap entry as a one-image icon
// (gdk-pixbuf's own icon decoder takes the largest image, and cannot decode PNG entries).
GdkPixbuf* DecodeEntry(const uint8_t* data, std::size_t size, const IconEntry& entry) {
  if (entry.isPng) return DecodeWith("png", EntryBytes(data, entry), entry.size);
  const std::vector<uint8_t> icon = SingleImageIcon(data, size, entry);
  return DecodeWith("ico", icon.data(), icon.size());
}

// The image texscene shows from an icon file: the entry nearest 128 × 128.
GdkPixbuf* DecodeIcon(const char* name, int screenDepth) {
  std::ifstream file(name, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) Fail(std::string(name) + ": cannot read");
  try {
    const IconDirectory directory = ParseIconDirectory(bytes.data(), bytes.size());
    const IconEntry& entry = directory.entries[ChooseIconEntry(directory.entries, screenDepth)];
    return DecodeEntry(bytes.data(), bytes.size(), entry);
  } catch (const IconFormatError& error) {
    Fail(std::string(name) + ": " + error.what());
  }
}

// Uploads the decoder's rows as they are (gdk-pixbuf rows are 4-byte aligned, GL's default unpack
// alignment), generates mipmaps, and releases the pixbuf.
GLuint Upload(GdkPixbuf* pixbuf, GenerateMipmapProc generateMipmap) {
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, gdk_pixbuf_get_rowstride(pixbuf) / channels == width
                                          ? 0
                                          : gdk_pixbuf_get_rowstride(pixbuf) / channels);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, width, gdk_pixbuf_get_height(pixbuf), 0,
               alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, gdk_pixbuf_read_pixels(pixbuf));
  generateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  g_object_unref(pixbuf);
  return name;
}

void Quad(GLuint texture, float s, float z) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-s, -s, z);
  glTexCoord2f(1, 0);
  glVertex3f(-s, s, z);
  glTexCoord2f(1, 1);
  glVertex3f(s, s, z);
  glTexCoord2f(0, 1);
  glVertex3f(s, -s, z);
  glEnd();
}

}  // namespace

void SetProgramName(const char* name) { programName = name; }

void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
  std::exit(1);
}

GLXFBConfig ChooseConfig(Display* display, int screen) {
  const FramebufferConfigList configs =
      ReadFramebufferConfigs(display, screen, GLXConfigQueries{&glXGetFBConfigs, &glXGetFBConfigAttrib}, true);
  const std::vector<std::size_t> order = RankFramebufferConfigs(configs.configs);
  if (order.empty()) Fail("no double-buffered TrueColor RGBA framebuffer with a depth buffer");
  return configs.handles[order.front()];
}

Textures LoadScene(int screenDepth) {
  auto generateMipmap = reinterpret_cast<GenerateMipmapProc>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGenerateMipmap")));
  if (generateMipmap == nullptr) Fail("no glGenerateMipmap");
  Textures textures;
  textures.tree = Upload(DecodeFile("baum.png"), generateMipmap);
  textures.icon = Upload(DecodeIcon("project1.ico", screenDepth), generateMipmap);
  textures.background = Upload(DecodeFile("Wald.jpg"), generateMipmap);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  return textures;
}

std::vector<GdkPixbuf*> DecodeIconImages(const std::uint8_t* data, std::size_t size) {
  std::vector<GdkPixbuf*> images;
  try {
    for (const IconEntry& entry : ParseIconDirectory(data, size).entries)
      images.push_back(DecodeEntry(data, size, entry));
  } catch (const IconFormatError& error) {
    Fail(std::string("window icon: ") + error.what());
  }
  return images;
}

void ReleaseScene(const Textures& textures) {
  glDeleteTextures(1, &textures.background);
  glDeleteTextures(1, &textures.tree);
  glDeleteTextures(1, &textures.icon);
}

void DrawFrame(const Textures& textures, float angle) {
  glClearColor(0.8f, 0.5f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  Quad(textures.background, 1.0f, 0.99f);
  for (int x = 0; x <= 5; ++x) {
    for (int y = 0; y <= 5; ++y) {
      glPushMatrix();
      glTranslatef(static_cast<float>(x * 0.2 - 0.5), static_cast<float>(y * 0.2 - 0.5), 0);
      glRotatef(angle, 0, 0, 1);
      Quad(textures.icon, 0.08f, 0.0f);
      glPopMatrix();
    }
  }
  glPushMatrix();
  glTranslatef(-0.2f, 0, 0);
  glRotatef(-90, 0, 0, 1);
  Quad(textures.tree, 0.5f, -0.1f);
  glPopMatrix();
}

}  // namespace floor_scene
