// Icon file layout: a 6-byte header, one 16-byte directory entry per image, then the images. A bitmap
// image is a BITMAPINFOHEADER whose height counts the colour rows and the mask rows together, the
// B,G,R,A rows bottom first, then the AND mask rows (1 bit per pixel, rows padded to 32 bits).
#include "ico_writer.h"

#include <stdexcept>
#include <string>

namespace {

constexpr int kPngSize = 256;

void PutU16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
}

// One image as a 32-bit bitmap with its AND mask; fully transparent pixels are set in the mask and
// have their colour cleared.
std::vector<std::uint8_t> EncodeBitmap(const IconImage& image) {
  const int size = image.size;
  const std::uint32_t maskStride = static_cast<std::uint32_t>((size + 31) / 32 * 4);
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(size * size * 4);
  std::vector<std::uint8_t> out;
  PutU32(out, 40);                                    // header size
  PutU32(out, static_cast<std::uint32_t>(size));      // width
  PutU32(out, static_cast<std::uint32_t>(size * 2));  // colour rows + mask rows
  PutU16(out, 1);                                     // planes
  PutU16(out, 32);                                    // bits per pixel
  PutU32(out, 0);                                     // BI_RGB
  PutU32(out, pixelBytes + maskStride * static_cast<std::uint32_t>(size));
  PutU32(out, 0);  // horizontal resolution
  PutU32(out, 0);  // vertical resolution
  PutU32(out, 0);  // colours used
  PutU32(out, 0);  // important colours
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = &image.rgba[static_cast<std::size_t>((y * size + x) * 4)];
      if (p[3] == 0) {
        out.insert(out.end(), {0, 0, 0, 0});
      } else {
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      }
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskStride, 0);
    for (int x = 0; x < size; ++x) {
      if (image.rgba[static_cast<std::size_t>((y * size + x) * 4 + 3)] == 0) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

void Validate(const IconImage& image) {
  if (image.size < 1 || image.size > kPngSize) {
    throw std::invalid_argument("icon size out of range: " + std::to_string(image.size));
  }
  if (image.rgba.size() != static_cast<std::size_t>(image.size) * static_cast<std::size_t>(image.size) * 4) {
    throw std::invalid_argument("icon pixel data does not match its size " + std::to_string(image.size));
  }
  if (image.size == kPngSize && image.png.empty()) {
    throw std::invalid_argument("a 256 x 256 icon image needs its PNG bytes");
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeIco(const std::vector<IconImage>& images) {
  if (images.empty()) throw std::invalid_argument("an icon needs at least one image");
  if (images.size() > 0xffff) throw std::invalid_argument("too many icon images");
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const IconImage& image : images) {
    Validate(image);
    bodies.push_back(image.size == kPngSize ? image.png : EncodeBitmap(image));
  }

  std::vector<std::uint8_t> out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // type: icon
  PutU16(out, static_cast<unsigned>(images.size()));
  std::size_t offset = 6 + 16 * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto dimension = static_cast<std::uint8_t>(images[i].size == kPngSize ? 0 : images[i].size);
    out.insert(out.end(), {dimension, dimension, 0, 0});  // width, height, palette size, reserved
    PutU16(out, 1);                                       // planes
    PutU16(out, 32);                                      // bits per pixel
    PutU32(out, static_cast<std::uint32_t>(bodies[i].size()));
    PutU32(out, static_cast<std::uint32_t>(offset));
    offset += bodies[i].size();
  }
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}
