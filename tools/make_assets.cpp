// make_assets: draws texscene's sample pictures and icons and writes them under a source tree.
//   make_assets <root>   writes <root>/assets/{Wald.jpg,baum.png,project1.ico},
//                        <root>/resources/texscene.ico and <root>/resources/icons/texscene-<N>.png
// The output is the same, byte for byte, on every run with the same cairo release; the first line says
// which cairo drew it (its anti-aliasing moves between releases).
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawings.h"
#include "harness/ico_writer.h"

namespace {

namespace fs = std::filesystem;

// The icon sizes, in the order they are stored in the .ico files.
constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};

// The background is drawn upright at this size. The program shows its texture turned a quarter turn
// counter-clockwise, so the file holds the picture turned a quarter turn clockwise.
constexpr int kForestWidth = 512;
constexpr int kForestHeight = 480;
constexpr int kTreeSize = 256;

struct PixbufDeleter {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // straight R,G,B,A, top row first
};

// Cairo keeps native-endian premultiplied ARGB words; undo both.
Rgba ToRgba(const Surface& surface) {
  cairo_surface_t* s = surface.get();
  Rgba image{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), {}};
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      const unsigned channels[3] = {(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff};
      for (unsigned c : channels) {
        image.pixels.push_back(static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)));
      }
      image.pixels.push_back(static_cast<std::uint8_t>(a));
    }
  }
  return image;
}

Pixbuf ToPixbuf(const Rgba& image, bool withAlpha) {
  Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, image.width, image.height));
  if (!pixbuf) throw std::runtime_error("cannot allocate a pixbuf");
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* data = gdk_pixbuf_get_pixels(pixbuf.get());
  const int channels = withAlpha ? 4 : 3;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* from = &image.pixels[static_cast<std::size_t>((y * image.width + x) * 4)];
      std::copy(from, from + channels, data + static_cast<std::ptrdiff_t>(y) * stride + x * channels);
    }
  }
  return pixbuf;
}

// Encodes with one gdk-pixbuf saver; `option` is a single key=value pair such as quality or compression.
std::vector<std::uint8_t> Encode(const Pixbuf& pixbuf, const char* type, const char* key, const char* value) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  char* keys[] = {const_cast<char*>(key), nullptr};
  char* values[] = {const_cast<char*>(value), nullptr};
  if (!gdk_pixbuf_save_to_bufferv(pixbuf.get(), &buffer, &size, type, keys, values, &error)) {
    const std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error(std::string("cannot encode ") + type + ": " + message);
  }
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

std::vector<std::uint8_t> EncodePng(const Rgba& image) {
  return Encode(ToPixbuf(image, true), "png", "compression", "9");
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

std::vector<std::uint8_t> Forest() {
  const Pixbuf upright = ToPixbuf(ToRgba(DrawForest(kForestWidth, kForestHeight)), false);
  const Pixbuf turned(gdk_pixbuf_rotate_simple(upright.get(), GDK_PIXBUF_ROTATE_CLOCKWISE));
  if (!turned) throw std::runtime_error("cannot turn the background");
  return Encode(turned, "jpeg", "quality", "90");
}

// One .ico from a drawing function; optionally also each size as its own PNG file.
std::vector<std::uint8_t> Icon(Surface (*draw)(int), const fs::path& pngFolder = {}) {
  // The 256 image as PNG, the smaller ones as bitmaps with tidy transparent pixels and their size stated.
  std::vector<harness::IconEntry> entries;
  for (int size : kIconSizes) {
    const Rgba rgba = ToRgba(draw(size));
    const std::vector<std::uint8_t> png =
        size == 256 || !pngFolder.empty() ? EncodePng(rgba) : std::vector<std::uint8_t>{};
    if (!pngFolder.empty()) WriteFile(pngFolder / ("texscene-" + std::to_string(size) + ".png"), png);
    entries.push_back(size == 256 ? harness::IconEntry{png, size, size, 32}
                                  : harness::BitmapEntry(rgba.pixels, size, size,
                                                         {.clearTransparent = true, .declareSize = true}));
  }
  return harness::AssembleIcon(entries);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets <root folder>\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    std::printf("drawn with cairo %s\n", cairo_version_string());
    WriteFile(root / "assets" / "Wald.jpg", Forest());
    WriteFile(root / "assets" / "baum.png", EncodePng(ToRgba(DrawTree(kTreeSize))));
    WriteFile(root / "assets" / "project1.ico", Icon(DrawLeafIcon));
    WriteFile(root / "resources" / "texscene.ico", Icon(DrawAppIcon, root / "resources" / "icons"));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_assets: %s\n", error.what());
    return 1;
  }
  return 0;
}
