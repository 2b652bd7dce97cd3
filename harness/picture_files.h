// Small pictures and the bytes of image files holding them, made on the spot, for the tests and the fuzz
// seeds. PNG, JPEG, BMP and TIFF come from gdk-pixbuf's own savers; PNM, XPM, GIF, ICNS and icons (bitmap
// images and directories, harness/ico_writer.h) are written byte by byte. Header-only; needs gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "harness/byte_writer.h"
#include "harness/ico_writer.h"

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

using harness::Bytes;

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

// The name of the installed gdk-pixbuf's enabled format that lists `extension` or `mimeType`, asked of
// gdk-pixbuf itself (releases name and equip their formats differently: 2.44 has none for ICNS); empty
// when there is none.
inline std::string InstalledFormat(const std::string& extension, const std::string& mimeType) {
  const auto holds = [](gchar** list, const std::string& wanted) {
    bool found = false;
    for (gchar** item = list; item != nullptr && *item != nullptr; ++item) found = found || wanted == *item;
    g_strfreev(list);
    return found;
  };
  GSList* formats = gdk_pixbuf_get_formats();
  std::string byExtension, byMimeType;
  for (GSList* at = formats; at != nullptr; at = at->next) {
    auto* format = static_cast<GdkPixbufFormat*>(at->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    gchar* name = gdk_pixbuf_format_get_name(format);
    if (byExtension.empty() && holds(gdk_pixbuf_format_get_extensions(format), extension)) byExtension = name;
    if (byMimeType.empty() && holds(gdk_pixbuf_format_get_mime_types(format), mimeType)) byMimeType = name;
    g_free(name);
  }
  g_slist_free(formats);
  return !byExtension.empty() ? byExtension : byMimeType;
}

// What the installed gdk-pixbuf's decoder for `type` says of `bytes` when it refuses them, fed as the
// program feeds a file (the decoders' wording differs between releases and between decoders); nothing
// when it takes them (gdk-pixbuf 2.42's BMP decoder takes a cut file and leaves rows blank).
inline std::optional<std::string> DecoderRefusal(const std::string& type, const Bytes& bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type.c_str(), &error);
  if (loader == nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("no decoder for " + type + ": " + message);
  }
  const gboolean written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  const gboolean closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  g_object_unref(loader);
  if (written && closed) return std::nullopt;
  const std::string message = error != nullptr ? error->message : "";
  g_clear_error(&error);
  return message;
}

// The same for bytes the decoder cannot take: throws when it takes them.
inline std::string DecoderError(const char* type, const Bytes& bytes) {
  std::optional<std::string> refusal = DecoderRefusal(type, bytes);
  if (!refusal) throw std::runtime_error(std::string("the ") + type + " decoder took the bytes");
  return *refusal;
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

using harness::Append;
using harness::PutBe32;
using harness::PutLe16;
using harness::PutLe32;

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

using harness::AssembleIcon;
using IconImage = harness::IconEntry;

// A 32-bit bitmap image as icons hold it, the colour of transparent pixels kept and the image size left
// implied: the bytes gdk-pixbuf 2.42's icon saver writes. Written here: 2.44's saver stores a PNG instead.
inline IconImage BitmapIconImage(const Image& image) {
  Bytes rgba;
  for (const Rgba& c : image.pixels) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  return harness::BitmapEntry(rgba, image.width, image.height);
}

inline IconImage PngIconImage(const Image& image) {
  return {Encode(image, "png"), image.width, image.height, 32};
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

// --- Headers that claim a size ---------------------------------------------------------------------

// A small real PNG whose IHDR claims width × height (CRC fixed, so the decoder believes it).
inline Bytes PngClaiming(uint32_t width, uint32_t height) {
  Bytes png = Encode(Quadrants(16, 16, 128), "png");
  harness::SetBe32(png, 16, width);
  harness::SetBe32(png, 20, height);
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t at = 12; at < 29; ++at) {  // CRC-32 over IHDR's type and data
    crc ^= png[at];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  harness::SetBe32(png, 29, crc ^ 0xFFFFFFFFu);
  return png;
}

// A GIF whose logical screen is width × height, holding a 2 × 2 image.
inline Bytes GifClaiming(uint16_t width, uint16_t height) {
  Bytes gif = EncodeGif(Quadrants(2, 2));
  gif[6] = width & 0xFF, gif[7] = width >> 8, gif[8] = height & 0xFF, gif[9] = height >> 8;
  return gif;
}

// A BMP header (BITMAPFILEHEADER + BITMAPINFOHEADER, 24-bit) claiming width × height, no pixels.
inline Bytes BmpClaiming(uint32_t width, uint32_t height) {
  Bytes bmp;
  Append(bmp, "BM");
  PutLe32(bmp, 54), PutLe32(bmp, 0), PutLe32(bmp, 54);
  PutLe32(bmp, 40), PutLe32(bmp, width), PutLe32(bmp, height);
  PutLe16(bmp, 1), PutLe16(bmp, 24), PutLe32(bmp, 0), PutLe32(bmp, 0);
  PutLe32(bmp, 2835), PutLe32(bmp, 2835), PutLe32(bmp, 0), PutLe32(bmp, 0);
  return bmp;
}

}  // namespace testpictures
