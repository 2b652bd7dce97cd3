// Fuzzes the header readers that find the picture sizes XPM, ICNS and GIF files declare. The first
// byte picks the reader; the rest is the file.
#include <cstring>
#include <vector>

#include "formats/declared_size.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const int reader = input.Byte() % 3;  // 0 XPM, 1 ICNS, 2 GIF
  // A copy of exactly the file's length: any read past it is caught.
  const std::vector<uint8_t> file(input.Rest(), input.Rest() + input.RestSize());
  const std::vector<DeclaredSize> sizes = reader == 0   ? XpmDeclaredSizes(file.data(), file.size())
                                          : reader == 1 ? IcnsDeclaredSizes(file.data(), file.size())
                                                        : GifDeclaredSizes(file.data(), file.size());
  if (reader == 0) FUZZ_CHECK(sizes.size() <= 1);
  // Each ICNS element takes at least its 8-byte header and a 24-byte PNG header.
  if (reader == 1) FUZZ_CHECK(sizes.size() * 32 <= file.size());
  // The screen takes 13 bytes, each frame at least 10.
  if (reader == 2)
    FUZZ_CHECK(sizes.empty() || (file.size() >= 13 && (sizes.size() - 1) * 10 <= file.size() - 13));
  for (const DeclaredSize& declared : sizes) FUZZ_CHECK(declared.width >= 0 && declared.height >= 0);
  return 0;
}
