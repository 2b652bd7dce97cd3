// The texture module: texture objects, their uploads from memory, the pixel-layout table and the
// uploads of decoded image files.
#include "oglTextur.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "platform/gtk/message_box.h"
#include "platform/gtk/messages.h"
#include "platform/picture/picture.h"

using namespace platform::gl;  // GL call sites read as plain GL

// Searched first to last: 32-bit B,G,R,A; 32-bit R,G,B,A; 32-bit B,G,R,x (alpha shift 24 or 0);
// 8-bit luminance; 24-bit B,G,R.
constexpr TTextureFormatEntry kTextureFormatRows[] = {
    {32, 8, 16, 8, 8, 8, 0, 8, 24, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {32, 8, 0, 8, 8, 8, 16, 8, 24, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
    {32, 8, 16, 8, 8, 8, 0, 0, 24, {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {32, 8, 16, 8, 8, 8, 0, 0, 0, {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
    // Matches only an 8-bit description with green shift 8 and alpha shift 24, as the table has it.
    {8, 8, 0, 8, 8, 8, 0, 0, 24, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
    {24, 8, 16, 8, 8, 8, 0, 0, 0, {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}},
};
const std::span<const TTextureFormatEntry> TextureFormats = kTextureFormatRows;

namespace {

// Bytes of an image whose rows hold width × bytesPerPixel bytes each, padded to a multiple of 4
// (GL's default unpack alignment). Throws TextureArgumentError for negative or oversized images.
int64_t CheckedImageBytes(const char* loader, int32_t width, int32_t height, int bytesPerPixel) {
  if (width < 0 || height < 0) {
    throw TextureArgumentError(std::string(loader) + ": negative size " + std::to_string(width) + " x " +
                               std::to_string(height));
  }
  const int64_t rowBytes = (int64_t{width} * bytesPerPixel + 3) / 4 * 4;
  // GL addresses an image with 32-bit signed sizes; larger byte counts are refused before any call.
  if (height != 0 && rowBytes > std::numeric_limits<int32_t>::max() / height) {
    throw TextureArgumentError(std::string(loader) + ": image of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels is too large");
  }
  return rowBytes * height;
}

void CheckData(const char* loader, int64_t bytes, const void* data) {
  if (bytes > 0 && data == nullptr) {
    throw TextureArgumentError(std::string(loader) + ": no pixel data for a non-empty image");
  }
}

TextureFileReporter reporter;

// The names of the enumerants the format table holds.
std::string EnumName(GLenum value) {
  static const struct {
    GLenum value;
    const char* name;
  } kNames[] = {{GL_RGBA8, "GL_RGBA8"},
                {GL_RGB8, "GL_RGB8"},
                {GL_LUMINANCE, "GL_LUMINANCE"},
                {GL_BGRA, "GL_BGRA"},
                {GL_RGBA, "GL_RGBA"},
                {GL_BGR, "GL_BGR"},
                {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"}};
  for (const auto& entry : kNames) {
    if (entry.value == value) return entry.name;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(value));
  return hex;
}

}  // namespace

void TTexParameter::Add(int32_t pname, int32_t param) {
  Items.push_back({pname, param});
}

void TTexParameter::Clear() {
  Items.clear();
}

void TTexParameter::Apply() const {
  for (const TTexParameterItem& item : Items) {
    glTexParameteri(GL_TEXTURE_2D, static_cast<GLenum>(item.PName), item.Param);
  }
}

TTexturBuffer::TTexturBuffer() : TexParameter(std::make_unique<TTexParameter>()) {
  glGenTextures(1, &TextureID);
}

TTexturBuffer::~TTexturBuffer() {
  glDeleteTextures(1, &TextureID);
}

void TTexturBuffer::UploadImage(GLenum internalFormat, int32_t width, int32_t height, GLenum pixelFormat,
                                GLenum pixelType, const void* data) {
  // Without glGenerateMipmap, the context builds the mipmaps itself when level 0 is given: the switch
  // must be set before the upload (and cleared for a texture that wants none).
  const bool mipmapsAtUpload = CurrentGLFallbacks().generateMipmapParameter;
  glBindTexture(GL_TEXTURE_2D, TextureID);
  if (mipmapsAtUpload) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, UseMipmap ? GL_TRUE : GL_FALSE);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, pixelFormat, pixelType,
               data);
  TexParameter->Apply();
  if (UseMipmap && !mipmapsAtUpload) glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TTexturBuffer::LoadTextureRGBA(int32_t width, int32_t height, const void* data) {
  CheckData("LoadTextureRGBA", CheckedImageBytes("LoadTextureRGBA", width, height, 4), data);
  UploadImage(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);
}

void TTexturBuffer::LoadTextureRGB332(int32_t width, int32_t height, const void* data) {
  CheckData("LoadTextureRGB332", CheckedImageBytes("LoadTextureRGB332", width, height, 1), data);
  UploadImage(GL_RGB8, width, height, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, data);
}

void TTexturBuffer::LoadTextureSolidRed(int32_t width, int32_t height) {
  const int64_t bytes = CheckedImageBytes("LoadTextureSolidRed", width, height, 4);
  // 0xFF0000FF stored little-endian: red 255, green 0, blue 0, alpha 255.
  static constexpr uint8_t kRed[4] = {255, 0, 0, 255};
  std::vector<uint8_t> pixels(static_cast<std::size_t>(bytes));
  for (std::size_t at = 0; at < pixels.size(); at += 4) std::memcpy(&pixels[at], kRed, 4);
  UploadImage(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.empty() ? nullptr : pixels.data());
}

void TTexturBuffer::ActivateAndBind(int32_t textureUnit) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(textureUnit));
  glBindTexture(GL_TEXTURE_2D, TextureID);
}

std::string UndefinedFormatMessage(const TRawImageDescription& d) {
  const auto line = [](const char* label, uint8_t value) { return label + std::to_string(value) + "\r\n"; };
  return "Undefiniertes Format\r\n"
         "\r\n" +
         line("BitsPerPixel:", d.BitsPerPixel) + "\r\n" +  //
         line("RedPrec:     ", d.RedPrec) + line("RedShift:    ", d.RedShift) + "\r\n" +
         line("GreenPrec:   ", d.GreenPrec) + line("GreenShift:  ", d.GreenShift) + "\r\n" +
         line("BluePrec:    ", d.BluePrec) + line("BlueShift:   ", d.BlueShift) + "\r\n" + "\r\n" +
         line("AlphaPrec:   ", d.AlphaPrec) + line("AlphaShift:  ", d.AlphaShift) + "\r\n";
}

namespace {

// The one lookup of FindTextureFormat and LoadRawImage: the row of TextureFormats (1 to 6) whose nine
// bytes equal the description's; 0 when none does, after the "Undefiniertes Format" message box.
int FindTextureFormatRow(const TRawImageDescription& d) {
  for (int row = 1; row <= static_cast<int>(TextureFormats.size()); ++row) {
    const TTextureFormatEntry& e = TextureFormats[row - 1];
    if (e.BitsPerPixel == d.BitsPerPixel && e.RedPrec == d.RedPrec && e.RedShift == d.RedShift &&
        e.GreenPrec == d.GreenPrec && e.GreenShift == d.GreenShift && e.BluePrec == d.BluePrec &&
        e.BlueShift == d.BlueShift && e.AlphaPrec == d.AlphaPrec && e.AlphaShift == d.AlphaShift)
      return row;
  }
  platform::ShowMessageBox(UndefinedFormatMessage(d));
  return 0;
}

}  // namespace

TGLTextureFormat FindTextureFormat(const TRawImageDescription& description) {
  const int row = FindTextureFormatRow(description);
  return row != 0 ? TextureFormats[row - 1].Format : TGLTextureFormat{0, 0, 0};
}

void TTexturBuffer::LoadTextureFromRawImage(const TRawImage& rawImage) {
  TextureFileReport report;
  LoadRawImage(rawImage, report);
}

void TTexturBuffer::LoadRawImage(const TRawImage& rawImage, TextureFileReport& report) {
  const TRawImageDescription& d = rawImage.Description;
  const int row = FindTextureFormatRow(d);
  if (row == 0) {
    // Deliberately not deleted: the name made at creation stays allocated, the object forgets it.
    TextureID = 0;
    return;
  }
  const TGLTextureFormat format = TextureFormats[row - 1].Format;
  if (d.Width > uint32_t{INT32_MAX} || d.Height > uint32_t{INT32_MAX}) {
    throw TextureArgumentError("LoadTextureFromRawImage: image of " + std::to_string(d.Width) + " x " +
                               std::to_string(d.Height) + " pixels is too large");
  }
  const int64_t bytes = CheckedImageBytes("LoadTextureFromRawImage", static_cast<int32_t>(d.Width),
                                          static_cast<int32_t>(d.Height), (d.BitsPerPixel + 7) / 8);
  CheckData("LoadTextureFromRawImage", bytes, rawImage.Data);
  if (rawImage.DataSize < static_cast<std::size_t>(bytes)) {
    throw TextureArgumentError("LoadTextureFromRawImage: the pixel data is shorter than the image");
  }
  if (CurrentGLFallbacks().powerOfTwoSidesOnly &&
      ((d.Width & (d.Width - 1)) | (d.Height & (d.Height - 1))) != 0) {
    // GL would refuse the upload (GL_INVALID_VALUE) and the texture stay empty: say so, keep the rest.
    platform::PrintLine(platform::Format(
        _("texscene: %s is %u x %u pixels: sides that are not powers of two need OpenGL 2.0 or "
          "GL_ARB_texture_non_power_of_two, and this OpenGL context has neither; it is left out"),
        report.fileName.empty() ? _("a picture") : report.fileName.c_str(), static_cast<unsigned>(d.Width),
        static_cast<unsigned>(d.Height)));
    report.reason = "sides that are not powers of two";
    return;
  }
  report.row = row;
  UploadImage(format.InternalFormat, static_cast<int32_t>(d.Width), static_cast<int32_t>(d.Height),
              format.PixelFormat, format.PixelType, rawImage.Data);
}

TextureFileReporter SetTextureFileReporter(TextureFileReporter newReporter) {
  return std::exchange(reporter, std::move(newReporter));
}

std::string DescribeTextureFile(const TextureFileReport& report) {
  std::string line = report.fileName + ": ";
  if (report.decoded) {
    const TRawImageDescription& d = report.description;
    const auto channel = [](const char* name, uint8_t prec, uint8_t shift) {
      return std::string(name) + " " + std::to_string(prec) + "/" + std::to_string(shift);
    };
    line += std::to_string(d.Width) + "x" + std::to_string(d.Height) + ", " + std::to_string(d.BitsPerPixel) +
            " bits per pixel, " + channel("red", d.RedPrec, d.RedShift) + ", " +
            channel("green", d.GreenPrec, d.GreenShift) + ", " + channel("blue", d.BluePrec, d.BlueShift) +
            ", " + channel("alpha", d.AlphaPrec, d.AlphaShift) + " (precision/shift): ";
  }
  if (!report.reason.empty()) return line + "passed over: " + report.reason;
  if (report.row == 0) return line + "no table row: the message box";
  const TGLTextureFormat f = TextureFormats[report.row - 1].Format;  // a copy: the table is packed
  return line + "row " + std::to_string(report.row) + ", " + EnumName(f.InternalFormat) + ", " +
         EnumName(f.PixelFormat) + ", " + EnumName(f.PixelType);
}

void TTexturBuffer::LoadTextureFromFile(const std::string& fileName) {
  TextureFileReport report;
  report.fileName = fileName;
  TPicture picture;
  try {
    picture.LoadFromFile(fileName);
    const TRawImage rawImage = picture.Bitmap().RawImage();
    report.decoded = true;
    report.description = rawImage.Description;
    LoadRawImage(rawImage, report);
  } catch (const platform::Error& error) {
    // Passed over in silence (unless reported); the file's name in front of the message is the report's.
    const std::string& reason = error.Reason();
    report.reason = reason.starts_with(fileName + ": ") ? reason.substr(fileName.size() + 2) : reason;
  } catch (const std::exception& error) {
    report.reason = error.what();
  } catch (...) {
    report.reason = "unknown error";
  }
  if (reporter) reporter(report);
}
