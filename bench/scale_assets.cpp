// Writes the sample pictures scaled to FACTOR times their pixels (each side × √FACTOR) into OUT, under
// the same names, for the benchmarks of how start-up and memory grow with picture size:
//
//   scale_assets ASSETS OUT FACTOR
//
// Wald.jpg is written as a JPEG (quality 90), baum.png as a PNG. project1.ico becomes a one-image icon
// holding, as a PNG entry, the image texscene shows from the original (the one nearest 128 × 128),
// scaled: scaling every entry alike would only move the choice to the next smaller one. A factor of 1
// re-encodes at the original size, so that all rows of the table come from files made the same way.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/icon_file.h"
#include "harness/ico_writer.h"

using namespace formats;  // the code under test

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

Pixbuf Decode(const std::string& format, const uint8_t* bytes, std::size_t size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format.c_str(), nullptr);
  if (loader == nullptr) throw std::runtime_error("no " + format + " decoder");
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, bytes, size, &error) && gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    throw std::runtime_error("cannot decode a " + format + " picture");
  }
  Pixbuf pixbuf(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))));
  g_object_unref(loader);
  return pixbuf;
}

Pixbuf Scale(const Pixbuf& pixbuf, double sideFactor) {
  const int width = static_cast<int>(std::lround(gdk_pixbuf_get_width(pixbuf.get()) * sideFactor));
  const int height = static_cast<int>(std::lround(gdk_pixbuf_get_height(pixbuf.get()) * sideFactor));
  return Pixbuf(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_BILINEAR));
}

std::vector<uint8_t> Encode(const Pixbuf& pixbuf, const char* format) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean ok =
      std::string(format) == "jpeg"
          ? gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, "quality", "90", nullptr)
          : gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr);
  if (!ok) throw std::runtime_error(std::string("cannot encode ") + format);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// An .ico with one PNG-compressed image.
std::vector<uint8_t> OneImageIcon(const std::vector<uint8_t>& png, int width, int height) {
  return harness::AssembleIcon({{png, width, height, 32}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: scale_assets ASSETS OUT FACTOR\n");
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  const double sideFactor = std::sqrt(std::atof(argv[3]));
  try {
    for (const auto& [name, format] : {std::pair{"Wald.jpg", "jpeg"}, std::pair{"baum.png", "png"}}) {
      const std::vector<uint8_t> bytes = ReadFile(in + "/" + name);
      WriteFile(out + "/" + name, Encode(Scale(Decode(format, bytes.data(), bytes.size()), sideFactor), format));
    }
    const std::vector<uint8_t> ico = ReadFile(in + "/project1.ico");
    const IconDirectory directory = ParseIconDirectory(ico.data(), ico.size());
    const IconEntry& entry = directory.entries[ChooseIconEntry(directory.entries, 24)];
    Pixbuf image = entry.isPng ? Decode("png", EntryBytes(ico.data(), entry), entry.size) : [&] {
      const std::vector<uint8_t> single = SingleImageIcon(ico.data(), ico.size(), entry);
      return Decode("ico", single.data(), single.size());
    }();
    const Pixbuf scaled = Scale(image, sideFactor);
    WriteFile(out + "/project1.ico", OneImageIcon(Encode(scaled, "png"), gdk_pixbuf_get_width(scaled.get()),
                                                  gdk_pixbuf_get_height(scaled.get())));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "scale_assets: %s\n", error.what());
    return 1;
  }
  return 0;
}
