// The texture module: TTexturBuffer owns one OpenGL 2D texture name, its texture parameters and the
// mipmap switch, and fills the texture from memory or from an image file through a fixed table of
// pixel layouts. Every operation calls GL: a context must be current and the entry points resolved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/picture_facts.h"
#include "formats/raw_image.h"
#include "platform/gl/gl.h"

// Raised, before any GL call, for arguments that cannot describe an image: a negative side, 2 GiB or
// more, no data for a non-empty image, data shorter than the description. Zero-sized images go to GL.
class TextureArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct TTexParameterItem {
  int32_t PName;
  int32_t Param;
};
static_assert(sizeof(TTexParameterItem) == 8);

// Texture parameters, applied in the order they were added to whatever texture is bound.
class TTexParameter {
 public:
  std::vector<TTexParameterItem> Items;

  void Add(int32_t pname, int32_t param);
  void Clear();
  // glTexParameteri(GL_TEXTURE_2D, PName, Param) for each item, first to last.
  void Apply() const;
};

// A GL pixel format triple; all zero means "no format".
struct TGLTextureFormat {
  platform::gl::GLenum InternalFormat;
  platform::gl::GLenum PixelFormat;
  platform::gl::GLenum PixelType;
};
static_assert(sizeof(TGLTextureFormat) == 12);

struct TextureFileReport;

class TTexturBuffer {
 public:
  // Generates the GL texture name. No image yet; UseMipmap is true and the parameter list empty.
  TTexturBuffer();
  // Deletes the GL texture name (0 is passed on unchanged, which GL ignores).
  ~TTexturBuffer();
  TTexturBuffer(const TTexturBuffer&) = delete;
  TTexturBuffer& operator=(const TTexturBuffer&) = delete;

  platform::gl::GLuint TextureID = 0;
  bool UseMipmap = true;
  const std::unique_ptr<TTexParameter> TexParameter;

  // `data`: width × height pixels, 4 bytes each in the order R, G, B, A, rows one after another.
  void LoadTextureRGBA(int32_t width, int32_t height, const void* data);
  // `data`: one byte a pixel, 3-3-2 packed, each row padded to a multiple of 4 bytes.
  void LoadTextureRGB332(int32_t width, int32_t height, const void* data);
  void LoadTextureSolidRed(int32_t width, int32_t height);  // opaque red

  // Uploads a decoded picture through the pixel-layout table. An unknown layout shows the message box and
  // sets TextureID to 0; sides the context cannot take (GLFallbacks) are left out with a line on stderr.
  void LoadTextureFromRawImage(const TRawImage& rawImage);
  // Decodes an image file (the decoder chosen by the name's extension) and uploads it. Every error on
  // the way is caught and discarded: the texture then keeps what it held.
  void LoadTextureFromFile(const std::string& fileName);

  // Makes `textureUnit` (0: the first) the active unit and binds the texture there.
  void ActivateAndBind(int32_t textureUnit);
  void ActivateAndBind() { ActivateAndBind(0); }

 private:
  // LoadTextureFromRawImage, noting in `report` the row it took, or why the picture was left out.
  void LoadRawImage(const TRawImage& rawImage, TextureFileReport& report);
  // Bind, level 0, parameters, mipmaps when UseMipmap, unbind: the sequence of every upload.
  void UploadImage(platform::gl::GLenum internalFormat, int32_t width, int32_t height,
                   platform::gl::GLenum pixelFormat, platform::gl::GLenum pixelType, const void* data);
};

// One row of the pixel-layout table: nine layout bytes of a raw-image description, and their GL format.
#pragma pack(push, 1)
struct TTextureFormatEntry {
  uint8_t BitsPerPixel;
  uint8_t RedPrec;
  uint8_t RedShift;
  uint8_t GreenPrec;
  uint8_t GreenShift;
  uint8_t BluePrec;
  uint8_t BlueShift;
  uint8_t AlphaPrec;
  uint8_t AlphaShift;
  TGLTextureFormat Format;
};
#pragma pack(pop)
static_assert(sizeof(TTextureFormatEntry) == 21);

extern const std::span<const TTextureFormatEntry> TextureFormats;  // the rows, first to last

// The row of TextureFormats (1: the first) whose nine bytes equal the description's first; 0 when none
// does. Shows nothing (texture_formats.cpp: the table and this lookup call neither GL nor the toolkit).
int TextureFormatRow(const TRawImageDescription& description);

// The first row of TextureFormats whose nine bytes equal the description's; when none does, shows the
// "Undefiniertes Format" message box and returns the all-zero format.
TGLTextureFormat FindTextureFormat(const TRawImageDescription& description);

// The text of that message box (lines separated by CR LF).
std::string UndefinedFormatMessage(const TRawImageDescription& description);

// What LoadTextureFromFile made of one file: the decoded picture's description and the table row it
// took (0: none, the message box was shown), or why the file was passed over (no row then).
struct TextureFileReport {
  std::string fileName;
  bool decoded = false;
  TRawImageDescription description{};
  int row = 0;
  std::string reason;  // set when the file was passed over
  bool said = false;   // the reason is on standard error already (a side GL cannot take)
  // What the file's bytes are by themselves and what its decoder made of them, when they were read.
  bool read = false;
  formats::PictureFacts content;
  std::string nameSays;  // the format the name's extension says ("JPEG"); empty for none
  formats::DecodedFacts decoding;
};
// Called after every LoadTextureFromFile (an empty reporter: none, the default). Returns the previous.
using TextureFileReporter = std::function<void(const TextureFileReport&)>;
TextureFileReporter SetTextureFileReporter(TextureFileReporter reporter);
// One line for a report: "baum.png: 256x256, 32 bits per pixel, red 8/16, green 8/8, blue 8/0, alpha
// 8/24 (precision/shift): row 1, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE".
std::string DescribeTextureFile(const TextureFileReport& report);
// The line before it, of the file itself: its own format and what decoding made of it ("baum.png: PNG,
// 256 x 256, 8-bit RGBA"), or that it holds another format than its name says. Empty when the file
// could not be read, or neither its bytes nor its name are of a picture format.
std::string DescribeTextureFileContent(const TextureFileReport& report);
