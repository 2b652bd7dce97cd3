// compare_pictures: whether two picture files hold the same pixels, decoded by gdk-pixbuf (the decoder
// chosen by the file's extension), so that a new libjpeg or zlib that encodes the same pixels into
// other bytes does not count as a change. Icons are compared entry by entry: the directory's sizes and
// bit counts, PNG entries as decoded pixels, bitmap entries byte for byte (our own writer's, stored
// uncompressed; within a tolerance their header exactly and their pixels as the PNG entries').
//   compare_pictures [--tolerant] <made> <committed>
//        status 0: the same; 1: different, with the reason on stderr.
//        --tolerant: pictures drawn by another cairo release, and perhaps encoded by another JPEG
//        encoder, count as the same when their differences stay within the bounds below (the sizes and
//        layouts still equal); a line per picture on stdout gives the measures.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/icon_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// How far a picture drawn elsewhere may be from the committed one. Two measures, neither of them the
// single worst pixel: the share of pixels that have a sample more than `levels` apart, and the mean
// difference over all samples. Tried against the drawings changed on purpose, they catch a shape moved
// by 1 to 2 % of the picture's size (a leaf, a fir, a cloud, a shadow by 2 to 5 pixels) and a colour
// changed by 4 to 10 % where it covers some area: 0.1 to 33 % of the pixels go past the levels. A
// change to fewer pixels than the bounds allow (branches mostly hidden by the crown: 0.05 %) is seen
// only by the exact check, on the cairo release that drew the files.
struct Tolerance {
  int levels;
  double share;  // of the pixels, 0..1
  double mean;   // levels per sample
};

// Lossless pictures (PNG, the icons' bitmaps) drawn by another cairo, compared as premultiplied colour
// (colour × alpha) and alpha: where an edge pixel is nearly transparent its straight colour is a ratio
// of two tiny numbers (1/2 against 1/1 reads 128 against 255) that means nothing on screen. cairo 1.18
// computes the coverage of some edge pixels otherwise than 1.16; measured on the 12 icon images: at
// most 0.05 % of the pixels more than 4 levels apart (up to 10, all on anti-aliased edges), a mean of
// at most 0.013. The bounds leave ten times that.
constexpr Tolerance kRedrawn{4, 0.005, 0.1};

// JPEG pictures, which another encoder may also have written: gdk-pixbuf 2.44 encodes through glycin,
// whose encoder keeps the chroma at full resolution where libjpeg subsamples it 2 × 2, with the same
// quantisation tables. In RGB the colour of hard coloured edges then lies up to 100 levels apart, so
// the pictures are compared as JFIF's luma, pixel by pixel, and chroma, averaged over the 2 × 2 blocks
// that a subsampling encoder keeps. Measured on Wald.jpg from Debian testing against the committed
// file: luma within 6 levels (a mean of 0.17); chroma 0.05 % of the blocks more than 16 levels apart
// (up to 26: the decoder's upsampling blends neighbouring blocks), a mean of 0.8 to 0.95. Another
// decoder of the same file (glycin's against libjpeg) moves both by at most 2 levels. The luma bounds
// stay close (cairo 1.18 draws the forest as 1.16 does, but another release may move its edges as it
// moves the icons'); the chroma bounds leave 10 and 2 times what was measured.
constexpr Tolerance kLuma{8, 0.001, 0.5};
constexpr Tolerance kChroma{16, 0.005, 2.0};

// A decoded picture: `channels` straight (not premultiplied) samples a pixel, rows top first.
struct Picture {
  int width = 0, height = 0, channels = 0, bits = 0;
  Bytes samples;
  std::string Layout() const {
    return std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(channels) +
           " channels, " + std::to_string(bits) + " bits";
  }
};

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct LoaderDeleter {
  void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// Decodes `bytes` with the gdk-pixbuf loader of `type` ("png", "jpeg").
Picture Decode(const Bytes& bytes, const char* type) {
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(type, &error));
  if (!loader) {
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error(std::string("no ") + type + " decoder");
  }
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error) &&
                       gdk_pixbuf_loader_close(loader.get(), &error);
  GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (pixbuf == nullptr) {
    const std::string reason = error != nullptr ? error->message : "no picture";
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error("cannot decode: " + reason);
  }
  Picture picture{gdk_pixbuf_get_width(pixbuf),
                  gdk_pixbuf_get_height(pixbuf),
                  gdk_pixbuf_get_n_channels(pixbuf),
                  gdk_pixbuf_get_bits_per_sample(pixbuf),
                  {}};
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t rowBytes = std::size_t(picture.width) * picture.channels;
  for (int y = 0; y < picture.height; ++y) {
    const guchar* row = data + std::size_t(y) * stride;
    picture.samples.insert(picture.samples.end(), row, row + rowBytes);
  }
  return picture;
}

// The pixels of a 32-bit bitmap entry (40-byte header, then B,G,R,A rows bottom first) as R,G,B,A rows
// top first; `bytes` holds at least 40 + width × height × 4 bytes.
Picture BitmapPixels(const Bytes& bytes, int width, int height) {
  Picture picture{width, height, 4, 8, Bytes(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* from = &bytes[40 + (std::size_t(height - 1 - y) * width + x) * 4];
      uint8_t* to = &picture.samples[(std::size_t(y) * width + x) * 4];
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  return picture;
}

// Samples compared together, `perUnit` to a pixel (or to a block of pixels), rows top first.
struct Plane {
  std::string name;  // what the samples are, and what a unit is
  const char* unit;  // "pixels", "blocks"
  int width = 0;     // in units
  int perUnit = 0;
  std::vector<double> samples;
};

// The colour as it looks: with alpha, each colour sample multiplied by its pixel's alpha, then alpha.
Plane Premultiplied(const Picture& picture) {
  Plane plane{picture.channels == 4 ? "colour premultiplied by alpha, and alpha" : "colour",
              "pixels",
              picture.width,
              picture.channels,
              {}};
  plane.samples.assign(picture.samples.begin(), picture.samples.end());
  if (picture.channels != 4) return plane;
  for (std::size_t i = 0; i + 3 < plane.samples.size(); i += 4) {
    for (std::size_t c = i; c < i + 3; ++c) plane.samples[c] *= plane.samples[i + 3] / 255.0;
  }
  return plane;
}

// JFIF's luma of each pixel of an RGB picture.
Plane Luma(const Picture& picture) {
  Plane plane{"luma", "pixels", picture.width, 1, {}};
  for (std::size_t i = 0; i + 2 < picture.samples.size(); i += 3) {
    const uint8_t* p = &picture.samples[i];
    plane.samples.push_back(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
  }
  return plane;
}

// JFIF's two chroma samples of an RGB picture, each the mean over a block of 2 × 2 pixels (fewer at an
// odd width or height's last column or row).
Plane BlockChroma(const Picture& picture) {
  const int width = (picture.width + 1) / 2, height = (picture.height + 1) / 2;
  Plane plane{"chroma of 2 x 2 blocks", "blocks", width, 2,
              std::vector<double>(std::size_t(width) * height * 2)};
  std::vector<int> counts(std::size_t(width) * height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.samples[(std::size_t(y) * picture.width + x) * 3];
      const std::size_t block = std::size_t(y / 2) * width + x / 2;
      plane.samples[block * 2] += -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
      plane.samples[block * 2 + 1] += 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
      ++counts[block];
    }
  }
  for (std::size_t i = 0; i < plane.samples.size(); ++i) plane.samples[i] /= counts[i / 2];
  return plane;
}

// How far apart two planes of the same size are, in a line; `within` whether inside `tolerance`.
std::string Measure(const Plane& a, const Plane& b, const Tolerance& tolerance, bool& within) {
  const std::size_t units = a.samples.size() / a.perUnit;
  std::size_t off = 0, worstUnit = 0;
  double worst = 0, sum = 0;
  for (std::size_t u = 0; u < units; ++u) {
    double largest = 0;
    for (int c = 0; c < a.perUnit; ++c) {
      const std::size_t i = u * a.perUnit + c;
      const double difference = std::abs(a.samples[i] - b.samples[i]);
      sum += difference;
      largest = std::max(largest, difference);
    }
    if (largest > tolerance.levels) ++off;
    if (largest > worst) worst = largest, worstUnit = u;
  }
  const double share = units == 0 ? 0 : double(off) / double(units);
  const double mean = a.samples.empty() ? 0 : sum / double(a.samples.size());
  within = share <= tolerance.share && mean <= tolerance.mean;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s: %zu of %zu %s (%.3f %%) more than %d levels apart (at most %.1f %%), a mean "
                "difference of %.4f levels (at most %.2f), the largest %.0f at (%zu, %zu)",
                a.name.c_str(), off, units, a.unit, 100 * share, tolerance.levels, 100 * tolerance.share,
                mean, tolerance.mean, worst, worstUnit % a.width, worstUnit / a.width);
  return text;
}

enum class Rule {
  kExact,      // the same decoded samples
  kRedrawn,    // drawn by another cairo: kRedrawn on the colour as it looks
  kReencoded,  // a JPEG that another encoder may have written: kLuma and kChroma
};

// Why the made picture is not the committed one: empty when it is under `rule`; unless exact,
// `measures` says how far apart they are.
std::string PictureDifference(const Picture& made, const Picture& committed, Rule rule,
                              std::string& measures) {
  if (made.Layout() != committed.Layout() || made.samples.size() != committed.samples.size()) {
    return "sizes or layouts differ (" + made.Layout() + " against " + committed.Layout() + ")";
  }
  if (rule == Rule::kExact) return made.samples == committed.samples ? "" : "the pixels differ";
  bool within = true;
  if (rule == Rule::kReencoded && made.channels == 3) {
    bool chromaWithin = true;
    measures = Measure(Luma(made), Luma(committed), kLuma, within) + "\n" +
               Measure(BlockChroma(made), BlockChroma(committed), kChroma, chromaWithin);
    within = within && chromaWithin;
  } else {
    measures = Measure(Premultiplied(made), Premultiplied(committed), kRedrawn, within);
  }
  if (within) return "";
  std::string reason = "the pixels differ: " + measures;
  for (std::size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at)) {
    reason.replace(at, 1, "; ");
  }
  return reason;
}

// Why the two icons differ; empty when they hold the same images under `rule`.
std::string IconDifference(const Bytes& made, const Bytes& committed, Rule rule, std::string& measures) {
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
    // A bitmap entry: exactly, header and AND mask too; within a tolerance its pixels, a 32-bit one's
    // header exactly (the AND mask follows from alpha).
    const std::size_t colourEnd = 40 + std::size_t{x.width} * x.height * 4;
    const bool bitmapPixels = !x.isPng && rule != Rule::kExact && x.bitCount == 32 &&
                              xBytes.size() >= colourEnd && yBytes.size() >= colourEnd &&
                              std::equal(xBytes.begin(), xBytes.begin() + 40, yBytes.begin());
    std::string entryMeasures;
    const std::string difference =
        x.isPng ? PictureDifference(Decode(xBytes, "png"), Decode(yBytes, "png"), rule, entryMeasures)
        : bitmapPixels
            ? PictureDifference(BitmapPixels(xBytes, int(x.width), int(x.height)),
                                BitmapPixels(yBytes, int(y.width), int(y.height)), rule, entryMeasures)
            : (xBytes == yBytes ? "" : "the bytes differ");
    if (!difference.empty()) return which + ": " + difference;
    if (!entryMeasures.empty()) measures += (measures.empty() ? "" : "\n") + which + ": " + entryMeasures;
  }
  return "";
}

std::string Difference(const std::string& madePath, const std::string& committedPath, bool tolerant,
                       std::string& measures) {
  const Bytes made = ReadFile(madePath);
  const Bytes committed = ReadFile(committedPath);
  const std::string extension = std::filesystem::path(madePath).extension().string();
  const Rule lossless = tolerant ? Rule::kRedrawn : Rule::kExact;
  if (extension == ".ico") return IconDifference(made, committed, lossless, measures);
  if (extension == ".png")
    return PictureDifference(Decode(made, "png"), Decode(committed, "png"), lossless, measures);
  if (extension == ".jpg") {
    return PictureDifference(Decode(made, "jpeg"), Decode(committed, "jpeg"),
                             tolerant ? Rule::kReencoded : Rule::kExact, measures);
  }
  return made == committed ? "" : "the bytes differ";
}

}  // namespace

int main(int argc, char** argv) {
  const bool tolerant = argc == 4 && std::strcmp(argv[1], "--tolerant") == 0;
  if (argc != 3 && !tolerant) {
    std::fprintf(stderr, "usage: compare_pictures [--tolerant] <made> <committed>\n");
    return 2;
  }
  if (tolerant) ++argv;
  try {
    std::string measures;
    const std::string difference = Difference(argv[1], argv[2], tolerant, measures);
    if (!measures.empty() && difference.empty()) {
      // One line for each picture or icon entry, with the file's name.
      for (std::size_t start = 0; start < measures.size();) {
        const std::size_t end = std::min(measures.find('\n', start), measures.size());
        std::printf("%s: %s\n", argv[2], measures.substr(start, end - start).c_str());
        start = end + 1;
      }
    }
    if (difference.empty()) return 0;
    std::fprintf(stderr, "%s: %s\n", argv[2], difference.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.what());
    return 1;
  }
}
