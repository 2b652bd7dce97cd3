// gdk-pixbuf loaders with a size cap, and icon entries decoded one at a time. gdk-pixbuf's own icon
// decoder picks the largest image and cannot decode PNG-compressed entries, so icon files are split
// here and each image goes to the decoder that fits it.
#include "platform/picture/pixbuf_decoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "formats/stream_end.h"

namespace platform {
namespace {

constexpr std::size_t kFeedChunk = std::size_t{64} * 1024;

// One gdk-pixbuf loader, fed in pieces (see DecodeBytes).
class PixbufDecoder {
 public:
  PixbufDecoder(const std::string& formatName, std::string what);
  ~PixbufDecoder();
  PixbufDecoder(const PixbufDecoder&) = delete;
  PixbufDecoder& operator=(const PixbufDecoder&) = delete;

  void Write(const uint8_t* bytes, std::size_t count);
  // Ends the data; the decoded picture, 8-bit RGB(A). Throws for incomplete or undecodable data.
  PixbufPtr Finish();

 private:
  static void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, void* self);
  static void OnAreaPrepared(GdkPixbufLoader* loader, void* self);
  static void OnAreaUpdated(GdkPixbufLoader* loader, int x, int y, int width, int height, void* self);
  [[noreturn]] void Fail(GError* error);
  GdkPixbufLoader* loader_;
  std::string what_;
  std::string refusal_;  // why the announced size was refused
  bool closed_ = false;
  // Rows the decoder has delivered. The BMP, PNM and icon decoders accept data that ends early
  // without an error and leave the missing rows blank: for them an incomplete file shows as rows never
  // delivered. (Not for every format: a GIF frame may cover only part of the picture.)
  bool checkRows_;
  std::vector<bool> rowsDelivered_;
  formats::StreamEndScanner end_;  // JPEG and PNG: was the end marker there?
};

PixbufDecoder::PixbufDecoder(const std::string& formatName, std::string what)
    : what_(std::move(what)),
      checkRows_(formatName == "bmp" || formatName == "pnm" || formatName == "ico"),
      end_(formatName == "jpeg"  ? formats::StreamEndScanner::Format::Jpeg
           : formatName == "png" ? formats::StreamEndScanner::Format::Png
                                 : formats::StreamEndScanner::Format::Other) {
  GError* error = nullptr;
  loader_ = gdk_pixbuf_loader_new_with_type(formatName.c_str(), &error);
  if (loader_ == nullptr) {
    const std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw PictureError(what_ + ": no decoder for the " + formatName + " format (" + reason + ")");
  }
  g_signal_connect(loader_, "size-prepared", G_CALLBACK(OnSizePrepared), this);
  g_signal_connect(loader_, "area-prepared", G_CALLBACK(OnAreaPrepared), this);
  g_signal_connect(loader_, "area-updated", G_CALLBACK(OnAreaUpdated), this);
}

PixbufDecoder::~PixbufDecoder() {
  // A loader must see the end of its data before its last reference goes, even after a failure.
  if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
  g_object_unref(loader_);
}

void PixbufDecoder::OnSizePrepared(GdkPixbufLoader* loader, int width, int height, void* self) {
  auto* decoder = static_cast<PixbufDecoder*>(self);
  // Some decoders announce more than once; a refusal stays.
  if (std::string refusal = SizeRefusal(width, height); !refusal.empty()) {
    decoder->refusal_ = std::move(refusal);
    // A size of 0 × 0 tells the decoder to stop before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

void PixbufDecoder::OnAreaPrepared(GdkPixbufLoader* loader, void* self) {
  auto* decoder = static_cast<PixbufDecoder*>(self);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  decoder->rowsDelivered_.assign(
      pixbuf != nullptr ? static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)) : 0, false);
}

void PixbufDecoder::OnAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, void* self) {
  std::vector<bool>& rows = static_cast<PixbufDecoder*>(self)->rowsDelivered_;
  const int64_t end = std::min<int64_t>(int64_t{y} + height, static_cast<int64_t>(rows.size()));
  for (int64_t row = std::max(y, 0); row < end; ++row) rows[static_cast<std::size_t>(row)] = true;
}

void PixbufDecoder::Fail(GError* error) {
  std::string reason = !refusal_.empty()  ? refusal_
                       : error != nullptr ? error->message
                                          : "not a decodable image";
  g_clear_error(&error);
  throw PictureError(what_ + ": " + reason);
}

void PixbufDecoder::Write(const uint8_t* bytes, std::size_t count) {
  if (!refusal_.empty()) Fail(nullptr);
  end_.Feed(bytes, count);
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader_, bytes, count, &error) || !refusal_.empty()) Fail(error);
}

PixbufPtr PixbufDecoder::Finish() {
  GError* error = nullptr;
  closed_ = true;
  if (!gdk_pixbuf_loader_close(loader_, &error) || !refusal_.empty()) Fail(error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_);
  if (pixbuf == nullptr) Fail(nullptr);
  const bool allRows = rowsDelivered_.size() == static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)) &&
                       std::find(rowsDelivered_.begin(), rowsDelivered_.end(), false) == rowsDelivered_.end();
  if ((checkRows_ && !allRows) || !end_.Complete()) {
    throw PictureError(what_ + ": the file ends before the picture is complete");
  }
  // What the converter reads: 8-bit RGB or RGBA, within the size cap.
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (hasAlpha ? 4 : 3)) {
    throw PictureError(what_ + ": decoded to an unsupported pixel format");
  }
  if (const std::string refusal = SizeRefusal(width, height); !refusal.empty()) {
    throw PictureError(what_ + ": " + refusal);
  }
  return PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf)));
}

}  // namespace

PixbufPtr DecodeBytes(const std::string& formatName, const uint8_t* bytes, std::size_t count,
                      const std::string& what) {
  PixbufDecoder decoder(formatName, what);
  for (std::size_t at = 0; at < count; at += kFeedChunk)
    decoder.Write(bytes + at, std::min(kFeedChunk, count - at));
  return decoder.Finish();
}

PixbufPtr DecodeIconEntry(const uint8_t* data, std::size_t size, const formats::IconEntry& entry,
                          const std::string& what) {
  std::vector<uint8_t> icon;
  try {
    if (entry.isPng) return DecodeBytes("png", formats::EntryBytes(data, entry), entry.size, what);
    icon = formats::SingleImageIcon(data, size, entry);
  } catch (const formats::IconFormatError& error) {
    throw PictureError(what + ": " + error.what());
  }
  return DecodeBytes("ico", icon.data(), icon.size(), what);
}

}  // namespace platform
