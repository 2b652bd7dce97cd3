// Fuzzes the header readers that find the picture sizes files declare (XPM, ICNS, GIF, PNG, JPEG, BMP,
// ICO, PNM, TIFF). The first byte picks the reader; the rest is the file.
#include <cstring>
#include <vector>

#include "formats/declared_size.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  using Reader = std::vector<DeclaredSize> (*)(const uint8_t*, std::size_t);
  constexpr Reader kReaders[] = {XpmDeclaredSizes,  IcnsDeclaredSizes, GifDeclaredSizes,
                                 PngDeclaredSizes,  JpegDeclaredSizes, BmpDeclaredSizes,
                                 IconDeclaredSizes, PnmDeclaredSizes,  TiffDeclaredSizes};
  const int reader = input.Byte() % 9;  // by kReaders
  // A copy of exactly the file's length: any read past it is caught.
  const std::vector<uint8_t> file(input.Rest(), input.Rest() + input.RestSize());
  const std::vector<DeclaredSize> sizes = kReaders[reader](file.data(), file.size());
  if (reader == 0) FUZZ_CHECK(sizes.size() <= 1);
  // Each ICNS element takes at least its 8-byte header and a 24-byte PNG header.
  if (reader == 1) FUZZ_CHECK(sizes.size() * 32 <= file.size());
  // The screen takes 13 bytes, each frame at least 10.
  if (reader == 2)
    FUZZ_CHECK(sizes.empty() || (file.size() >= 13 && (sizes.size() - 1) * 10 <= file.size() - 13));
  // A PNG, BMP or PNM header declares one size; each JPEG frame header takes at least 9 bytes, each icon
  // entry 16, each TIFF directory 18.
  if (reader == 3 || reader == 5 || reader == 7) FUZZ_CHECK(sizes.size() <= 1);
  if (reader == 4) FUZZ_CHECK(sizes.size() * 9 <= file.size());
  if (reader == 6) FUZZ_CHECK(sizes.size() * 16 <= file.size());
  if (reader == 8) FUZZ_CHECK(sizes.size() * 18 <= file.size());
  for (const DeclaredSize& declared : sizes) FUZZ_CHECK(declared.width >= 0 && declared.height >= 0);
  return 0;
}
