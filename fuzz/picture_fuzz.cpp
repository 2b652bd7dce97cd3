// Fuzzes picture decoding as the program does it: the input's first byte picks the file name's
// extension, the rest is written to a file of that name, which TPicture decodes (gdk-pixbuf's decoder
// for the extension, our size cap, icon directory and end checks) and converts to a raw image. A
// decoded picture must be within the size cap, have rows as the texture module reads them, and map to
// a row of the layout table without a message box. No decoder sees bytes without the signature of the
// kind the extension names, nor a header declaring a size beyond the limits (the program's own checks):
// glycin, which takes the format from the content, meets no other kind than the name says.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "oglTextur.h"
#include "platform/gtk/message_box.h"
#include "platform/picture/picture.h"

namespace {

// Indexed by the first byte; do not reorder (the seed corpus depends on it).
constexpr const char* kExtensions[] = {"png", "jpg", "bmp",  "gif", "ico",  "cur",  "tiff", "ppm", "pgm",
                                       "pbm", "xpm", "icns", "jpeg", "jpe", "jfif", "tif",  "txt"};
constexpr std::size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

std::string directory;

// The program's decoding with smaller sizes, so that the many inputs declaring large pictures are
// refused or decoded fast; the file size as the program has it.
constexpr platform::PictureLimits kFuzzLimits{1024, int64_t{64} * 1024, platform::kPictureLimits.maxFileBytes};

void Write(const std::string& path, const uint8_t* bytes, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(bytes, 1, size, file) == size);
  std::fclose(file);
}

void RemoveDirectory() {
  for (const char* extension : kExtensions) std::remove((directory + "/picture." + extension).c_str());
  rmdir(directory.c_str());
}

}  // namespace

// gdk-pixbuf's BMP decoder reserves as much as the header size a file declares (up to 4 GiB) before it
// reads the header. The program never touches that memory, but AddressSanitizer maps and clears the
// shadow of every allocation: one such input cost seconds. Allocations beyond 264 MiB fail instead,
// as they could in the program, and the decoder reports it. NOTE: not less: a decoder takes memory
// for a frame before any size is announced, with g_malloc, whose failure ends the process; up to
// 256 MiB (64 Mpixels of 4 bytes, the program's own limit) is a picture the program may decode (a GIF
// of an 8 x 6 screen took 100 MB for its frame under the old 64 MiB and was taken for a crash).
// Where gdk-pixbuf decodes through glycin (2.44), the decoders run in glycin's sandbox, another
// process, and the part of glycin in this one is Rust, which ends the process when an allocation fails
// (the texture a sandbox hands back is taken whole, whatever its size, before any size is announced):
// there no allocation is refused.
// handle_sigtrap: GLib's fatal errors (a failed g_malloc) trap; the input is then kept as a crash.
extern "C" const char* __asan_default_options() {
#ifdef TEXSCENE_FUZZ_SANDBOXED_DECODERS
  return "allocator_may_return_null=1:handle_sigtrap=1";
#else
  return "max_allocation_size_mb=264:allocator_may_return_null=1:handle_sigtrap=1";
#endif
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is a tmpfs: every input is written to a file.
  std::string name =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm/texscene-fuzz-XXXXXX" : "/tmp/texscene-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
  directory = name;
  std::atexit(RemoveDirectory);
  platform::SetMessageBoxHandler(
      [](const std::string&) { FUZZ_CHECK(!"a decoded picture has no layout in the table"); });
  // Loads every decoder module once, so that their one-time allocations are not taken for leaks.
  for (const char* extension : kExtensions) {
    TPicture picture(kFuzzLimits);
    const std::string path = directory + "/picture." + extension;
    Write(path, reinterpret_cast<const uint8_t*>("x"), 1);
    try {
      picture.LoadFromFile(path);
    } catch (const platform::PictureError&) {
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path = directory + "/picture." + kExtensions[data[0] % kExtensionCount];
  Write(path, data + 1, size - 1);

  TPicture picture(kFuzzLimits);
  try {
    picture.LoadFromFile(path);
  } catch (const platform::PictureError&) {
    return 0;
  }
  const TRawImage* raw = nullptr;
  try {
    raw = &picture.Bitmap().RawImage();
  } catch (const platform::PictureError&) {
    return 0;
  }
  const TRawImageDescription& d = raw->Description;
  FUZZ_CHECK(d.Width >= 1 && d.Height >= 1 && d.Width <= kFuzzLimits.maxSide &&
             d.Height <= kFuzzLimits.maxSide);
  FUZZ_CHECK(int64_t{d.Width} * d.Height <= kFuzzLimits.maxPixels);
  FUZZ_CHECK(d.BytesPerLine % 4 == 0 && d.BytesPerLine >= d.Width * (d.BitsPerPixel / 8u));
  FUZZ_CHECK(raw->Data != nullptr && raw->DataSize == std::size_t{d.BytesPerLine} * d.Height);
  // Every row is readable to its end.
  volatile uint8_t sink = raw->Data[raw->DataSize - 1];
  (void)sink;
  const TGLTextureFormat format = FindTextureFormat(d);
  FUZZ_CHECK(format.PixelFormat != 0);
  return 0;
}
