// TPicture on gdk-pixbuf. The decoder is chosen by the file name's extension, never by sniffing the
// content: a PNG named .jpg goes to the JPEG decoder and fails there. Icons (.ico, .cur) are split by
// our own directory reader and only the image nearest 128 × 128 is decoded.
#include "platform/picture/picture.h"

#include <fcntl.h>
#include <gdk/gdk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "formats/declared_size.h"
#include "formats/icon_file.h"
#include "formats/pixel_conversion.h"
#include "platform/picture/pixbuf_decoder.h"

namespace {

using namespace platform;  // the decoder, the limits and the picture error

// The colour depth of the display's system visual, 24 when no display is open: the layout of an
// opaque picture and the choice among an icon's images follow it.
int DisplayDepth() {
  if (gdk_display_get_default() == nullptr) return 24;
  GdkVisual* visual = gdk_visual_get_system();
  return visual != nullptr ? gdk_visual_get_depth(visual) : 24;
}

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

// The extensions we decode, in groups that name one format each.
constexpr std::string_view kExtensionGroups[][4] = {
    {"bmp"},         {"xpm"},  {"png"}, {"pbm", "pgm", "ppm"},
    {"ico"},         {"icns"}, {"cur"}, {"jpeg", "jpg", "jpe", "jfif"},
    {"tif", "tiff"}, {"gif"},
};

// The file name's extension in lower case, "" when it has none.
std::string Extension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = fileName.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return extension;
}

// The gdk-pixbuf format for a group of extensions: the first enabled format that lists one of them
// ("jfif" finds the JPEG format through "jpg", "cur" the icon format).
std::string PixbufFormatFor(const std::string_view (&group)[4]) {
  std::string found;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr && found.empty(); item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    gchar** extensions = gdk_pixbuf_format_get_extensions(format);
    for (gchar** e = extensions; *e != nullptr && found.empty(); ++e) {
      if (std::find(std::begin(group), std::end(group), std::string_view(*e)) != std::end(group)) {
        gchar* name = gdk_pixbuf_format_get_name(format);
        found = name;
        g_free(name);
      }
    }
    g_strfreev(extensions);
  }
  g_slist_free(formats);
  return found;
}

// An open image file: a regular file, read in pieces up to kMaxPictureFileBytes.
class InputFile {
 public:
  explicit InputFile(const std::string& fileName) : name_(fileName) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    fd_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) Fail(std::strerror(errno));
    struct stat status {};
    if (fstat(fd_, &status) != 0) Fail(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) Fail("is a directory");
    if (!S_ISREG(status.st_mode)) Fail("is not a regular file");
  }
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Up to `capacity` bytes; 0 at the end of the file.
  std::size_t Read(uint8_t* buffer, std::size_t capacity) {
    ssize_t got;
    do {
      got = read(fd_, buffer, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) Fail(std::string("cannot be read: ") + std::strerror(errno));
    total_ += got;
    if (total_ > kMaxPictureFileBytes)
      Fail("is larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB");
    return static_cast<std::size_t>(got);
  }
  int64_t BytesRead() const { return total_; }

  [[noreturn]] void Fail(const std::string& reason) const { throw PictureError(name_ + ": " + reason); }

 private:
  std::string name_;
  int fd_ = -1;
  int64_t total_ = 0;
};

PixbufPtr DecodeFile(InputFile& file, const std::string& formatName, const std::string& fileName) {
  platform::PixbufDecoder decoder(formatName, fileName);
  std::vector<uint8_t> chunk(kReadChunk);
  while (const std::size_t got = file.Read(chunk.data(), chunk.size())) decoder.Write(chunk.data(), got);
  if (file.BytesRead() == 0) file.Fail("the file is empty");
  return decoder.Finish();
}

// The whole file; for formats that are parsed before decoding.
std::vector<uint8_t> ReadAll(InputFile& file) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(kReadChunk);
  while (const std::size_t got = file.Read(chunk.data(), chunk.size())) {
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
  }
  if (bytes.empty()) file.Fail("the file is empty");
  return bytes;
}

// XPM, ICNS and GIF decoders allocate without announcing the size: their headers are checked first.
PixbufPtr DecodeCheckedFile(InputFile& file, const std::string& formatName, const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadAll(file);
  const std::vector<formats::DeclaredSize> sizes =
      formatName == "xpm"    ? formats::XpmDeclaredSizes(bytes.data(), bytes.size())
      : formatName == "icns" ? formats::IcnsDeclaredSizes(bytes.data(), bytes.size())
                             : formats::GifDeclaredSizes(bytes.data(), bytes.size());
  for (const formats::DeclaredSize& size : sizes) {
    if (const std::string refusal = platform::SizeRefusal(size.width, size.height); !refusal.empty())
      file.Fail(refusal);
  }
  return platform::DecodeBytes(formatName, bytes.data(), bytes.size(), fileName);
}

PixbufPtr DecodeIconFile(InputFile& file, const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadAll(file);
  formats::IconDirectory directory;
  try {
    directory = formats::ParseIconDirectory(bytes.data(), bytes.size());
  } catch (const formats::IconFormatError& error) {
    file.Fail(error.what());
  }
  const formats::IconEntry& entry =
      directory.entries[formats::ChooseIconEntry(directory.entries, DisplayDepth())];
  return platform::DecodeIconEntry(bytes.data(), bytes.size(), entry, fileName);
}

}  // namespace

struct TPicture::Decoded {
  PixbufPtr pixbuf;
  bool isIcon = false;
};

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string extension = Extension(fileName);
  const auto group =
      std::find_if(std::begin(kExtensionGroups), std::end(kExtensionGroups), [&](const auto& names) {
        return !extension.empty() &&
               std::find(std::begin(names), std::end(names), extension) != std::end(names);
      });
  if (group == std::end(kExtensionGroups)) {
    throw PictureError(fileName + ": unknown picture file extension \"" + extension + "\"");
  }
  const std::string formatName = PixbufFormatFor(*group);
  if (formatName.empty())
    throw PictureError(fileName + ": no decoder for ." + extension + " files is installed");

  InputFile file(fileName);
  auto decoded = std::make_unique<Decoded>();
  decoded->isIcon = extension == "ico" || extension == "cur";
  if (decoded->isIcon) {
    decoded->pixbuf = DecodeIconFile(file, fileName);
  } else if (formatName == "xpm" || formatName == "icns" || formatName == "gif") {
    decoded->pixbuf = DecodeCheckedFile(file, formatName, fileName);
  } else {
    decoded->pixbuf = DecodeFile(file, formatName, fileName);
  }
  decoded_ = std::move(decoded);
  bitmap_.reset();
}

TBitmap& TPicture::Bitmap() {
  if (!decoded_) throw PictureError("no picture loaded");
  if (!bitmap_) {
    GdkPixbuf* pixbuf = decoded_->pixbuf.get();
    formats::SourcePixels source;
    source.pixels = gdk_pixbuf_read_pixels(pixbuf);
    source.size = gdk_pixbuf_get_byte_length(pixbuf);
    source.rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    source.width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
    source.height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
    source.hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    formats::ConvertedPixels converted;
    try {
      converted = formats::ConvertPixels(
          source, formats::ChooseLayout(source.hasAlpha, decoded_->isIcon, DisplayDepth()));
    } catch (const std::invalid_argument& error) {
      throw PictureError(error.what());
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->pixels_ = std::move(converted.data);
    bitmap->rawImage_.Description = converted.description;
    bitmap->rawImage_.Data = bitmap->pixels_.empty() ? nullptr : bitmap->pixels_.data();
    bitmap->rawImage_.DataSize = bitmap->pixels_.size();
    bitmap_ = std::move(bitmap);
    // The bitmap is the picture from now on: the decoder's pixels go before the upload takes GL's copy,
    // so that the three are never in memory at once.
    decoded_->pixbuf.reset();
  }
  return *bitmap_;
}
