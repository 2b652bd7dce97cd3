// Test support: small pictures and the bytes of image files holding them, made on the spot. PNG, JPEG,
// BMP, TIFF and single-image icons come from gdk-pixbuf's own savers; PNM, XPM, GIF, ICNS and
// multi-image icons are written here byte by byte. Header-only: used by the picture tests alone.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testpictures {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kYellow{255, 255, 0, 255};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << "," << int{c.a} << ")";
}

// Colours within `tolerance` per channel (for lossy formats), alpha exact; the colour of a fully
// transparent pixel does not matter.
inline bool Near(Rgba a, Rgba b, int tolerance) {
  const auto close = [&](int u, int v) { return (u > v ? u - v : v - u) <= tolerance; };
  if (a.a == 0 && b.a == 0) return true;
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && a.a == b.a;
}

// A picture of four quadrants: red top left, green top right, blue bottom left, yellow bottom right
// with alpha `cornerAlpha`. Rows top first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;
  Rgba At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool HasAlpha() const {
    for (const Rgba& p : pixels)
      if (p.a != 255) return true;
    return false;
  }
};

inline Image Quadrants(int width, int height, uint8_t cornerAlpha = 255) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      Rgba c = !bottom ? (right ? kGreen : kRed) : (right ? kYellow : kBlue);
      if (right && bottom) c.a = cornerAlpha;
      image.pixels.push_back(c);
    }
  }
  return image;
}

// The centre of each quadrant, with the colour it has in `image`.
inline std::vector<std::pair<std::pair<int, int>, Rgba>> QuadrantSamples(const Image& image) {
  std::vector<std::pair<std::pair<int, int>, Rgba>> samples;
  for (const auto& [x, y] :
       {std::pair{image.width / 4, image.height / 4}, std::pair{3 * image.width / 4, image.height / 4},
        std::pair{image.width / 4, 3 * image.height / 4},
        std::pair{3 * image.width / 4, 3 * image.height / 4}}) {
    samples.push_back({{x, y}, image.At(x, y)});
  }
  return samples;
}

using Bytes = std::vector<uint8_t>;

inline GdkPixbuf* ToPixbuf(const Image& image) {
  const bool alpha = image.HasAlpha();
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, image.width, image.height);
  guchar* row = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < image.height; ++y, row += gdk_pixbuf_get_rowstride(pixbuf)) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba c = image.At(x, y);
      guchar* p = row + x * (alpha ? 4 : 3);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      if (alpha) p[3] = c.a;
    }
  }
  return pixbuf;
}

// The file bytes from gdk-pixbuf's saver for `type` ("png", "jpeg", "bmp", "tiff", "ico").
inline Bytes Encode(const Image& image, const char* type,
                    std::vector<std::pair<const char*, const char*>> options = {}) {
  GdkPixbuf* pixbuf = ToPixbuf(image);
  std::vector<char*> keys, values;
  for (auto& [key, value] : options)
    keys.push_back(const_cast<char*>(key)), values.push_back(const_cast<char*>(value));
  keys.push_back(nullptr), values.push_back(nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean ok =
      gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type, keys.data(), values.data(), &error);
  g_object_unref(pixbuf);
  if (!ok) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(std::string("saving ") + type + ": " + message);
  }
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// What the installed gdk-pixbuf's decoder for `type` says of `bytes` it cannot decode, fed as the program
// feeds a file (the decoders' wording differs between releases and between decoders). Throws when the
// decoder takes them.
inline std::string DecoderError(const char* type, const Bytes& bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(std::string("no decoder for ") + type + ": " + message);
  }
  const gboolean written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  const gboolean closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  g_object_unref(loader);
  if (written && closed) throw std::runtime_error(std::string("the ") + type + " decoder took the bytes");
  const std::string message = error != nullptr ? error->message : "";
  g_clear_error(&error);
  return message;
}

// Whether the installed gdk-pixbuf's decoder for `type` gives `bytes` an alpha channel (the TIFF decoder
// of gdk-pixbuf 2.42 always does, glycin's not for an opaque picture). Throws when it cannot decode them.
inline bool DecoderGivesAlpha(const char* type, const Bytes& bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  bool decoded = loader != nullptr && gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  decoded = loader != nullptr && gdk_pixbuf_loader_close(loader, decoded ? &error : nullptr) && decoded;
  GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  const bool alpha = pixbuf != nullptr && gdk_pixbuf_get_has_alpha(pixbuf);
  if (loader != nullptr) g_object_unref(loader);
  const std::string message = error != nullptr ? error->message : "no picture";
  g_clear_error(&error);
  if (pixbuf == nullptr) throw std::runtime_error(std::string("decoding ") + type + ": " + message);
  return alpha;
}

inline void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
inline void PutLe16(Bytes& out, unsigned v) {
  out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF);
}
inline void PutLe32(Bytes& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF), PutLe16(out, v >> 16);
}
inline void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

// Binary PPM (P6): opaque R,G,B.
inline Bytes EncodePpm(const Image& image) {
  Bytes out;
  Append(out, "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n");
  for (const Rgba& c : image.pixels) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

// The distinct colours of an image (a fully transparent pixel is one colour), at most a few.
inline std::vector<Rgba> Palette(const Image& image) {
  std::vector<Rgba> palette;
  for (Rgba c : image.pixels) {
    if (c.a == 0) c = {0, 0, 0, 0};
    if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  }
  return palette;
}

inline std::size_t IndexOf(const std::vector<Rgba>& palette, Rgba c) {
  if (c.a == 0) c = {0, 0, 0, 0};
  return static_cast<std::size_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
}

// XPM with one character per colour; fully transparent pixels are "None".
inline Bytes EncodeXpm(const Image& image) {
  const std::vector<Rgba> palette = Palette(image);
  std::string text = "/* XPM */\nstatic char *picture[] = {\n\"" + std::to_string(image.width) + " " +
                     std::to_string(image.height) + " " + std::to_string(palette.size()) + " 1\",\n";
  for (std::size_t i = 0; i < palette.size(); ++i) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", palette[i].r, palette[i].g, palette[i].b);
    text += "\"" + std::string(1, static_cast<char>('a' + i)) + " c " +
            (palette[i].a == 0 ? "None" : colour) + "\",\n";
  }
  for (int y = 0; y < image.height; ++y) {
    text += "\"";
    for (int x = 0; x < image.width; ++x) text += static_cast<char>('a' + IndexOf(palette, image.At(x, y)));
    text += y + 1 < image.height ? "\",\n" : "\"\n";
  }
  text += "};\n";
  return Bytes(text.begin(), text.end());
}

// GIF89a with a 4-colour table; a fully transparent colour becomes the transparent index. The LZW
// stream sends a clear code before every pixel, so codes stay 3 bits wide and no table is needed.
inline Bytes EncodeGif(const Image& image) {
  std::vector<Rgba> palette = Palette(image);
  if (palette.size() > 4) throw std::runtime_error("EncodeGif: more than 4 colours");
  palette.resize(4, Rgba{0, 0, 0, 255});
  Bytes out;
  Append(out, "GIF89a");
  PutLe16(out, image.width), PutLe16(out, image.height);
  out.insert(out.end(), {0x91, 0, 0});  // global colour table of 4 entries
  for (const Rgba& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (palette[i].a == 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(i), 0});
  }
  out.push_back(0x2C);
  PutLe16(out, 0), PutLe16(out, 0), PutLe16(out, image.width), PutLe16(out, image.height);
  out.push_back(0);
  out.push_back(2);  // LZW minimum code size: clear = 4, end = 5, codes of 3 bits
  Bytes data;
  uint32_t bits = 0;
  int count = 0;
  const auto put = [&](uint32_t code) {
    bits |= code << count;
    for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(bits & 0xFF);
  };
  for (const Rgba& c : image.pixels) put(4), put(static_cast<uint32_t>(IndexOf(palette, c)));
  put(5);
  if (count > 0) data.push_back(bits & 0xFF);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

// One image of an icon file: its bytes and what the directory says of it.
struct IconImage {
  Bytes bytes;
  int width = 0, height = 0, bitCount = 32;
};

// A 32-bit bitmap image (BITMAPINFOHEADER, pixels, mask), taken out of gdk-pixbuf's one-image icon.
inline IconImage BitmapIconImage(const Image& image) {
  const Bytes ico = Encode(image, "ico", {{"depth", "32"}});
  const auto le32 = [&](std::size_t at) {
    return uint32_t{ico[at]} | ico[at + 1] << 8 | ico[at + 2] << 16 | uint32_t{ico[at + 3]} << 24;
  };
  const uint32_t size = le32(14), offset = le32(18);
  return {Bytes(ico.begin() + offset, ico.begin() + offset + size), image.width, image.height, 32};
}

inline IconImage PngIconImage(const Image& image) {
  return {Encode(image, "png"), image.width, image.height, 32};
}

// An .ico (type 1) or .cur (type 2) file of the given images, in order.
inline Bytes AssembleIcon(const std::vector<IconImage>& images, unsigned type = 1) {
  Bytes out;
  PutLe16(out, 0), PutLe16(out, type), PutLe16(out, static_cast<unsigned>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const IconImage& image : images) {
    out.push_back(static_cast<uint8_t>(image.width & 0xFF));  // 256 is written as 0
    out.push_back(static_cast<uint8_t>(image.height & 0xFF));
    out.insert(out.end(), {0, 0});
    PutLe16(out, type == 1 ? 1 : 0);               // planes, or the cursor's hot-spot x
    PutLe16(out, type == 1 ? image.bitCount : 0);  // bit count, or the hot-spot y
    PutLe32(out, static_cast<uint32_t>(image.bytes.size()));
    PutLe32(out, offset);
    offset += static_cast<uint32_t>(image.bytes.size());
  }
  for (const IconImage& image : images) out.insert(out.end(), image.bytes.begin(), image.bytes.end());
  return out;
}

// A Mac OS icon file with one PNG element of type `type` ("ic08": 256 × 256, "ic09": 512 × 512).
inline Bytes EncodeIcns(const Bytes& png, const char* type = "ic08") {
  Bytes out;
  Append(out, "icns");
  PutBe32(out, static_cast<uint32_t>(8 + 8 + png.size()));
  Append(out, type);
  PutBe32(out, static_cast<uint32_t>(8 + png.size()));
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

// A fresh directory (in TMPDIR, else /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "texscene-pictures-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `bytes` to `name` inside the directory and returns the full path.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = Path(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (written != bytes.size()) throw std::runtime_error("short write to " + path);
    return path;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testpictures
