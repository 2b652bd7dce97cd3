// compare_pictures: whether two picture files hold the same pixels, decoded by gdk-pixbuf (the decoder
// chosen by the file's extension), so that a new libjpeg or zlib that encodes the same pixels into
// other bytes does not count as a change. Icons are compared entry by entry: the directory's sizes and
// bit counts, PNG entries as decoded pixels, bitmap entries byte for byte (our own writer's, stored
// uncompressed).
//   compare_pictures [--within N] <made> <committed>
//        status 0: the same (--within: no colour or alpha value more than N levels apart, the sizes and
//        layouts equal); 1: different, with the reason (and the largest difference) on stderr
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "formats/icon_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Decodes `bytes` with the gdk-pixbuf loader of `type` ("png", "jpeg"); the pixels row by row, without
// the padding at row ends, after a line giving the size and layout.
std::string DecodedPixels(const Bytes& bytes, const char* type) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr) throw std::runtime_error(std::string("no ") + type + " decoder");
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
                       gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    const std::string reason = error != nullptr ? error->message : "no picture";
    if (error != nullptr) g_error_free(error);
    g_object_unref(loader);
    throw std::runtime_error("cannot decode: " + reason);
  }
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  std::string pixels = std::to_string(width) + " x " + std::to_string(height) + ", " +
                       std::to_string(channels) + " channels, " +
                       std::to_string(gdk_pixbuf_get_bits_per_sample(pixbuf)) + " bits\n";
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    pixels.append(reinterpret_cast<const char*>(data) + std::size_t(y) * stride,
                  std::size_t(width) * channels);
  }
  g_object_unref(loader);
  return pixels;
}

// Why two runs of decoded bytes differ (`tolerance`: by more than that many levels in any byte); empty
// when they do not. `header` bytes at the start must be equal.
std::string ByteDifference(std::string_view a, std::string_view b, int tolerance, std::size_t header = 0) {
  if (a.size() != b.size() || a.substr(0, header) != b.substr(0, header)) return "sizes or layouts differ";
  int largest = 0;
  for (std::size_t i = header; i < a.size(); ++i) {
    largest = std::max(largest, std::abs(int{static_cast<uint8_t>(a[i])} - int{static_cast<uint8_t>(b[i])}));
  }
  if (largest <= tolerance) return "";
  return "the pixels differ by up to " + std::to_string(largest) + " levels" +
         (tolerance > 0 ? " (more than " + std::to_string(tolerance) + ")" : "");
}

// Why two decoded pictures differ; empty when they do not.
std::string PixelDifference(const Bytes& made, const Bytes& committed, const char* type, int tolerance) {
  const std::string a = DecodedPixels(made, type), b = DecodedPixels(committed, type);
  return ByteDifference(a, b, tolerance, a.find('\n') + 1);
}

// Why the two icons differ; empty when they hold the same images.
std::string IconDifference(const Bytes& made, const Bytes& committed, int tolerance) {
  const formats::IconDirectory a = formats::ParseIconDirectory(made.data(), made.size());
  const formats::IconDirectory b = formats::ParseIconDirectory(committed.data(), committed.size());
  if (a.isCursor != b.isCursor || a.entries.size() != b.entries.size()) return "the icon directories differ";
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const formats::IconEntry& x = a.entries[i];
    const formats::IconEntry& y = b.entries[i];
    const std::string which = "entry " + std::to_string(i) + " (" + std::to_string(x.width) + " x " +
                              std::to_string(x.height) + ")";
    if (x.width != y.width || x.height != y.height || x.bitCount != y.bitCount || x.isPng != y.isPng) {
      return which + ": size, bit count or kind differ";
    }
    const Bytes xBytes(made.begin() + x.offset, made.begin() + x.offset + x.size);
    const Bytes yBytes(committed.begin() + y.offset, committed.begin() + y.offset + y.size);
    // A bitmap entry: its header exactly, then the B,G,R,A rows; the AND mask follows from alpha, so it
    // is compared only where the pixels must be exact.
    const std::string_view xView(reinterpret_cast<const char*>(xBytes.data()), xBytes.size());
    const std::string_view yView(reinterpret_cast<const char*>(yBytes.data()), yBytes.size());
    const std::size_t colourEnd = 40 + std::size_t{x.width} * x.height * 4;
    const std::string difference =
        x.isPng          ? PixelDifference(xBytes, yBytes, "png", tolerance)
        : tolerance == 0 ? (xBytes == yBytes ? "" : "the pixels differ")
        : x.bitCount != 32 || xBytes.size() < colourEnd || yBytes.size() < colourEnd
            ? (xBytes == yBytes ? "" : "the pixels differ")
            : ByteDifference(xView.substr(0, colourEnd), yView.substr(0, colourEnd), tolerance, 40);
    if (!difference.empty()) return which + ": " + difference;
  }
  return "";
}

std::string Difference(const std::string& madePath, const std::string& committedPath, int tolerance) {
  const Bytes made = ReadFile(madePath);
  const Bytes committed = ReadFile(committedPath);
  const std::string extension = std::filesystem::path(madePath).extension().string();
  if (extension == ".ico") return IconDifference(made, committed, tolerance);
  const char* type = extension == ".png" ? "png" : extension == ".jpg" ? "jpeg" : nullptr;
  if (type == nullptr) return made == committed ? "" : "the bytes differ";
  return PixelDifference(made, committed, type, tolerance);
}

}  // namespace

int main(int argc, char** argv) {
  int tolerance = 0;
  bool usable = argc == 3;
  if (argc == 5 && std::strcmp(argv[1], "--within") == 0) {
    char* end = nullptr;
    const long levels = std::strtol(argv[2], &end, 10);
    usable = end != argv[2] && *end == '\0' && levels >= 0 && levels <= 255;
    tolerance = static_cast<int>(levels);
    argv += 2;
  }
  if (!usable) {
    std::fprintf(stderr, "usage: compare_pictures [--within N] <made> <committed>\n");
    return 2;
  }
  try {
    const std::string difference = Difference(argv[1], argv[2], tolerance);
    if (difference.empty()) return 0;
    std::fprintf(stderr, "%s: %s\n", argv[2], difference.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.what());
    return 1;
  }
}
