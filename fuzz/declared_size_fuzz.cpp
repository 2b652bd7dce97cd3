// Fuzzes the header readers that find the picture sizes XPM and ICNS files declare. The first byte
// picks the reader; the rest is the file.
#include <cstring>
#include <vector>

#include "formats/declared_size.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const bool icns = input.Byte() & 1;
  // A copy of exactly the file's length: any read past it is caught.
  const std::vector<uint8_t> file(input.Rest(), input.Rest() + input.RestSize());
  const std::vector<DeclaredSize> sizes =
      icns ? IcnsDeclaredSizes(file.data(), file.size()) : XpmDeclaredSizes(file.data(), file.size());
  if (!icns) FUZZ_CHECK(sizes.size() <= 1);
  // Each ICNS element takes at least its 8-byte header and a 24-byte PNG header.
  if (icns) FUZZ_CHECK(sizes.size() * 32 <= file.size());
  for (const DeclaredSize& declared : sizes) FUZZ_CHECK(declared.width >= 0 && declared.height >= 0);
  return 0;
}
