// TPicture on gdk-pixbuf: the extension names the decoder (never the content), one capped read, one
// decode, the conversion on first use. Icons are split by our own directory reader (gdk-pixbuf's picks the
// largest image, and not PNG entries) and only the image nearest 128 × 128 is decoded.
#include "platform/picture/picture.h"

#include <fcntl.h>
#include <gdk/gdk.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/declared_size.h"
#include "formats/icon_file.h"
#include "formats/pixel_conversion.h"
#include "formats/stream_end.h"
#include "platform/picture/pixbuf_decoder.h"

namespace platform {
namespace {

constexpr std::size_t kFeedChunk = std::size_t{64} * 1024;
constexpr const char* kEndsEarly = "the file ends before the picture is complete";

// What a loader's signals tell about one decode.
struct LoaderWatch {
  const PictureLimits& limits;
  std::string refusal;  // why the announced size was refused; some decoders announce twice, it stays
  // Rows delivered. gdk-pixbuf 2.42's BMP, PNM and icon decoders take data that ends early without an
  // error and leave the missing rows blank. (A GIF frame may cover only part of the picture: not checked.)
  std::vector<bool> rowsDelivered;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  LoaderWatch& watch = *static_cast<LoaderWatch*>(data);
  if (std::string refusal = SizeRefusal(width, height, watch.limits); !refusal.empty()) {
    watch.refusal = std::move(refusal);
    // A size of 0 × 0 tells the decoder to stop before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

void OnAreaPrepared(GdkPixbufLoader* loader, gpointer data) {
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  static_cast<LoaderWatch*>(data)->rowsDelivered.assign(
      pixbuf != nullptr ? static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)) : 0, false);
}

void OnAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  std::vector<bool>& rows = static_cast<LoaderWatch*>(data)->rowsDelivered;
  const int64_t end = std::min<int64_t>(int64_t{y} + height, static_cast<int64_t>(rows.size()));
  for (int64_t row = std::max(y, 0); row < end; ++row) rows[static_cast<std::size_t>(row)] = true;
}

// A loader sees the end of its data before its last reference goes, even after a failure.
struct Loader {
  GdkPixbufLoader* loader;
  bool closed = false;
  ~Loader() {
    if (!closed) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
};

// Whether gdk-pixbuf decodes through glycin (2.44 built so: libglycin is then among the process's
// libraries), whose loaders run in a bwrap sandbox, found on PATH.
bool DecodesThroughGlycin() {
  const auto isGlycin = [](dl_phdr_info* info, std::size_t, void*) -> int {
    const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    return path.substr(path.find_last_of('/') + 1).starts_with("libglycin") ? 1 : 0;
  };
  static const bool glycin = dl_iterate_phdr(isGlycin, nullptr) != 0;
  return glycin;
}

// What a failed decode adds when glycin's sandbox cannot have run: there is no bwrap on PATH.
std::string SandboxNote() {
  if (!DecodesThroughGlycin()) return {};
  gchar* bwrap = g_find_program_in_path("bwrap");
  const bool found = bwrap != nullptr;
  g_free(bwrap);
  return found
             ? std::string()
             : "; the decoder's sandbox could not run: gdk-pixbuf decodes through glycin, which needs bwrap "
               "on PATH, and there is none";
}

// A decode that failed because the decoder's process went away, not because of the file: glycin's
// transport (D-Bus over a socket to the sandboxed process) reports it by a D-Bus error of its own, where a
// decoder's own failure is one of glycin's errors.
class LostDecoderError : public PictureError {
 public:
  LostDecoderError(const std::string& what, const std::string& why)
      : PictureError(what + ": " + why), reason(why) {}
  std::string reason;
};

bool NamesLostConnection(const GError* failure) {
  if (failure == nullptr || !DecodesThroughGlycin()) return false;
  const std::string_view message = failure->message;
  return message.find("org.freedesktop.zbus.Error") != std::string_view::npos ||
         message.find("org.freedesktop.DBus.Error") != std::string_view::npos;
}

struct LoaderResult {
  PixbufPtr pixbuf;
  std::vector<bool> rowsDelivered;  // by the loader's signals
};

// Feeds the bytes to a new loader of the named format and closes it. Throws PictureError, or
// LostDecoderError when the decoder's process was lost.
LoaderResult DecodeWithLoader(const std::string& formatName, const uint8_t* bytes, std::size_t count,
                              const std::string& what, const PictureLimits& limits) {
  GError* error = nullptr;
  GdkPixbufLoader* made = gdk_pixbuf_loader_new_with_type(formatName.c_str(), &error);
  if (made == nullptr) {
    const std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw PictureError(what + ": no decoder for the " + formatName + " format (" + reason + ")" +
                       SandboxNote());
  }
  LoaderWatch watch{limits, {}, {}};  // outlives the loader, whose close may still signal
  Loader loader{made};
  g_signal_connect(made, "size-prepared", G_CALLBACK(OnSizePrepared), &watch);
  g_signal_connect(made, "area-prepared", G_CALLBACK(OnAreaPrepared), &watch);
  g_signal_connect(made, "area-updated", G_CALLBACK(OnAreaUpdated), &watch);
  const auto fail = [&](GError* failure) {
    const std::string reason = !watch.refusal.empty() ? watch.refusal
                               : failure != nullptr   ? failure->message + SandboxNote()
                                                      : "not a decodable image" + SandboxNote();
    const bool lost = watch.refusal.empty() && NamesLostConnection(failure);
    g_clear_error(&failure);
    if (lost) throw LostDecoderError(what, reason);
    throw PictureError(what + ": " + reason);
  };
  for (std::size_t at = 0; at < count; at += kFeedChunk) {
    const std::size_t piece = std::min(kFeedChunk, count - at);
    if (!gdk_pixbuf_loader_write(made, bytes + at, piece, &error) || !watch.refusal.empty()) fail(error);
  }
  loader.closed = true;
  if (!gdk_pixbuf_loader_close(made, &error) || !watch.refusal.empty()) fail(error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(made);
  if (pixbuf == nullptr) fail(nullptr);
  return {PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf))), std::move(watch.rowsDelivered)};
}

PictureNoteReporter noteReporter;

}  // namespace

PictureNoteReporter SetPictureNoteReporter(PictureNoteReporter reporter) {
  return std::exchange(noteReporter, std::move(reporter));
}

const PictureKindInfo& KindInfo(PictureKind kind) {
  return *std::find_if(std::begin(kPictureKinds), std::end(kPictureKinds),
                       [kind](const PictureKindInfo& info) { return info.kind == kind; });
}

// Whether a null-terminated list of gdk-pixbuf's (extensions, MIME types) holds one of `wanted`; frees it.
bool ListHolds(gchar** list, const std::vector<std::string_view>& wanted) {
  bool holds = false;
  for (gchar** item = list; item != nullptr && *item != nullptr && !holds; ++item)
    holds = std::find(wanted.begin(), wanted.end(), std::string_view(*item)) != wanted.end();
  g_strfreev(list);
  return holds;
}

// The installed gdk-pixbuf's format for `kind` in `formats`: an enabled one listing one of its extensions,
// else one listing its MIME type; null when there is none.
GdkPixbufFormat* FormatFor(PictureKind kind, GSList* formats) {
  const PictureKindInfo& info = KindInfo(kind);
  GdkPixbufFormat* byExtension = nullptr;
  GdkPixbufFormat* byMimeType = nullptr;
  for (GSList* at = formats; at != nullptr && byExtension == nullptr; at = at->next) {
    auto* format = static_cast<GdkPixbufFormat*>(at->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    if (ListHolds(gdk_pixbuf_format_get_extensions(format), info.extensions)) byExtension = format;
    if (byMimeType == nullptr && ListHolds(gdk_pixbuf_format_get_mime_types(format), {info.mimeType}))
      byMimeType = format;
  }
  return byExtension != nullptr ? byExtension : byMimeType;
}

std::string DecoderName(PictureKind kind) {
  GSList* formats = gdk_pixbuf_get_formats();
  GdkPixbufFormat* chosen = FormatFor(kind, formats);
  std::string found;
  if (chosen != nullptr) {
    gchar* name = gdk_pixbuf_format_get_name(chosen);
    found = name;
    g_free(name);
  }
  g_slist_free(formats);
  return found;
}

std::vector<std::string> DecodableMimeTypes() {
  GSList* formats = gdk_pixbuf_get_formats();
  std::vector<std::string> types;
  for (const PictureKindInfo& info : kPictureKinds) {
    GdkPixbufFormat* format = FormatFor(info.kind, formats);
    if (format == nullptr) continue;
    gchar** list = gdk_pixbuf_format_get_mime_types(format);
    // NOTE: image/ only: the icon loader also lists aliases such as text/ico and application/ico, which
    // the shared MIME database gives no file, and a desktop would offer the program for text files.
    for (gchar** type = list; type != nullptr && *type != nullptr; ++type) {
      if (std::string_view(*type).starts_with("image/")) types.emplace_back(*type);
    }
    g_strfreev(list);
  }
  g_slist_free(formats);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

PixbufPtr DecodeBytes(PictureKind kind, const uint8_t* bytes, std::size_t count, const std::string& what,
                      const PictureLimits& limits) {
  // JPEG and PNG: a file without its end marker is refused by its bytes, before a decoder is made, so
  // the reason is ours whatever decoder is installed (2.42's pad the picture, glycin's fail in words
  // of their own), and no decoder reads a cut file.
  formats::StreamEndScanner end(kind == PictureKind::Jpeg  ? formats::StreamEndScanner::Format::Jpeg
                                : kind == PictureKind::Png ? formats::StreamEndScanner::Format::Png
                                                           : formats::StreamEndScanner::Format::Other);
  end.Feed(bytes, count);
  if (end.EndsEarly()) throw PictureError(what + ": " + kEndsEarly);
  const PictureKindInfo& info = KindInfo(kind);
  const std::string_view start(reinterpret_cast<const char*>(bytes), count);
  if (std::none_of(info.signatures.begin(), info.signatures.end(),
                   [&](std::string_view signature) { return start.starts_with(signature); })) {
    throw PictureError(what + ": not a " + std::string(info.name) + " file");
  }
  for (const formats::DeclaredSize& size : info.declaredSizes(bytes, count)) {
    if (const std::string refusal = SizeRefusal(size.width, size.height, limits); !refusal.empty())
      throw PictureError(what + ": " + refusal);
  }
  const std::string formatName = DecoderName(kind);
  if (formatName.empty()) {
    throw PictureError(what + ": no decoder for the " + std::string(info.name) +
                       " format in this gdk-pixbuf");
  }
  LoaderResult decoded;
  try {
    decoded = DecodeWithLoader(formatName, bytes, count, what, limits);
  } catch (const LostDecoderError& lost) {
    // NOTE: glycin takes a decoder process from its pool that has just died (one that ran out of memory
    // on an earlier file aborts), and the decode fails on the closed connection; the next loader gets a
    // new process. Once only. Retires when glycin's pool checks a process before it hands it out.
    if (noteReporter) noteReporter(what + ": " + lost.reason + "; decoded again by a new decoder process");
    decoded = DecodeWithLoader(formatName, bytes, count, what, limits);
  }
  GdkPixbuf* pixbuf = decoded.pixbuf.get();
  const std::vector<bool>& rows = decoded.rowsDelivered;
  const bool allRows = rows.size() == static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)) &&
                       std::find(rows.begin(), rows.end(), false) == rows.end();
  // BMP, PNM and icon bitmaps have no end marker: where the decoder took a cut file without an error,
  // the rows it left out tell. (A JPEG or PNG stream that the scanner did not know as one, yet decoded,
  // is refused too: nothing vouches that it is whole.)
  const bool checkRows = kind == PictureKind::Bmp || kind == PictureKind::Pnm || kind == PictureKind::Ico;
  if ((checkRows && !allRows) || !end.Complete()) throw PictureError(what + ": " + kEndsEarly);
  // What the converter reads: 8-bit RGB or RGBA, within the size cap.
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf) != (hasAlpha ? 4 : 3)) {
    throw PictureError(what + ": decoded to an unsupported pixel format");
  }
  if (const std::string refusal =
          SizeRefusal(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), limits);
      !refusal.empty()) {
    throw PictureError(what + ": " + refusal);
  }
  return std::move(decoded.pixbuf);
}

PixbufPtr DecodeIconEntry(const uint8_t* data, std::size_t size, const formats::IconEntry& entry,
                          const std::string& what, const PictureLimits& limits) {
  std::vector<uint8_t> icon;
  try {
    if (entry.isPng)
      return DecodeBytes(PictureKind::Png, formats::EntryBytes(data, entry), entry.size, what, limits);
    icon = formats::SingleImageIcon(data, size, entry);
  } catch (const formats::IconFormatError& error) {
    throw PictureError(what + ": " + error.what());
  }
  return DecodeBytes(PictureKind::Ico, icon.data(), icon.size(), what, limits);
}

}  // namespace platform

namespace {

using namespace platform;  // the decoder, the limits and the picture error

// The colour depth of the display's system visual, 24 when no display is open: the layout of an
// opaque picture and the choice among an icon's images follow it.
int DisplayDepth() {
  if (gdk_display_get_default() == nullptr) return 24;
  GdkVisual* visual = gdk_screen_get_system_visual(gdk_screen_get_default());
  return visual != nullptr ? gdk_visual_get_depth(visual) : 24;
}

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

// The whole of a regular file, refused beyond the limits' size and when empty.
std::vector<uint8_t> ReadFile(const std::string& fileName, const PictureLimits& limits) {
  const auto fail = [&](const std::string& reason) { throw PictureError(fileName + ": " + reason); };
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  struct File {
    int fd;
    ~File() {
      if (fd >= 0) close(fd);
    }
  } const file{open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) fail(std::strerror(errno));
  struct stat status {};
  if (fstat(file.fd, &status) != 0) fail(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) fail("is a directory");
  if (!S_ISREG(status.st_mode)) fail("is not a regular file");
  std::vector<uint8_t> bytes;
  for (std::size_t size = 0;;) {
    bytes.resize(size + std::size_t{64} * 1024);
    const ssize_t got = read(file.fd, bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(std::string("cannot be read: ") + std::strerror(errno));
    size += static_cast<std::size_t>(got);
    if (static_cast<int64_t>(size) > limits.maxFileBytes)
      fail("is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MiB");
    if (got == 0) {
      bytes.resize(size);
      break;
    }
  }
  if (bytes.empty()) fail("the file is empty");
  return bytes;
}

// Decodes a file's bytes as a `kind` picture: icons split by our own directory reader first.
// `decoded` learns which image of an icon was chosen.
PixbufPtr Decode(const std::vector<uint8_t>& bytes, PictureKind kind, const std::string& fileName,
                 const PictureLimits& limits, formats::DecodedFacts& decoded) {
  if (kind == PictureKind::Ico) {
    formats::IconDirectory directory;
    try {
      directory = formats::ParseIconDirectory(bytes.data(), bytes.size());
    } catch (const formats::IconFormatError& error) {
      throw PictureError(fileName + ": " + error.what());
    }
    const std::size_t chosen = formats::ChooseIconEntry(directory.entries, DisplayDepth());
    decoded.iconImage = static_cast<int>(chosen);
    const formats::IconEntry& entry = directory.entries[chosen];
    return DecodeIconEntry(bytes.data(), bytes.size(), entry, fileName, limits);
  }
  return DecodeBytes(kind, bytes.data(), bytes.size(), fileName, limits);
}

}  // namespace

struct TPicture::Decoded {
  PixbufPtr pixbuf;
  bool isIcon = false;
};

TPicture::TPicture(platform::PictureLimits limits) : limits_(limits) {}
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& fileName) {
  facts_ = {};
  const std::string extension = Extension(fileName);
  // The kind whose extensions hold the file's.
  const auto known =
      std::find_if(std::begin(kPictureKinds), std::end(kPictureKinds), [&](const PictureKindInfo& k) {
        return std::find(k.extensions.begin(), k.extensions.end(), extension) != k.extensions.end();
      });
  if (extension.empty() || known == std::end(kPictureKinds)) {
    // Read all the same, so that -v can say what the file holds (a picture under another name); the
    // extension stays the reason it is passed over.
    try {
      const std::vector<uint8_t> bytes = ReadFile(fileName, limits_);
      facts_.file = formats::ReadPictureFacts(bytes.data(), bytes.size());
      facts_.read = true;
    } catch (const PictureError&) {
    }
    throw PictureError(fileName + ": unknown picture file extension \"" + extension + "\"");
  }
  std::string& nameSays = facts_.nameSays;
  for (const char c : known->name) nameSays += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::vector<uint8_t> bytes = ReadFile(fileName, limits_);
  facts_.file = formats::ReadPictureFacts(bytes.data(), bytes.size());
  facts_.read = true;
  auto decoded = std::make_unique<Decoded>();
  decoded->isIcon = known->kind == PictureKind::Ico;
  decoded->pixbuf = Decode(bytes, known->kind, fileName, limits_, facts_.decoded);
  facts_.decoded.decoded = true;
  facts_.decoded.alpha = gdk_pixbuf_get_has_alpha(decoded->pixbuf.get()) != FALSE;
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
