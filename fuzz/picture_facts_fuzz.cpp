// Fuzzes the picture headers read for -v: any bytes, copied to exactly their length (a read past them is
// caught), with any decoding outcome and icon choice. What the reader reports must fit in the file: a
// palette in a PNG's PLTE, icon images inside the file, frames no more than blocks the bytes can hold.
#include <vector>

#include "formats/picture_facts.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const uint8_t outcome = input.Byte();
  const std::vector<uint8_t> file(input.Rest(), input.Rest() + input.RestSize());
  const PictureFacts facts = ReadPictureFacts(file.data(), file.size());
  if (facts.format == ContentFormat::Png) FUZZ_CHECK(facts.paletteSize * 3 <= file.size());
  // Each GIF frame takes at least its 10-byte descriptor after the 13-byte screen.
  if (facts.format == ContentFormat::Gif) FUZZ_CHECK(facts.frames == 0 || 13 + facts.frames * 10 <= file.size());
  for (const IconEntry& entry : facts.icons) FUZZ_CHECK(uint64_t{entry.offset} + entry.size <= file.size());
  const DecodedFacts decoded{(outcome & 1) != 0, (outcome & 2) != 0, static_cast<int>(outcome >> 2) - 1};
  const char* const names[] = {"", "PNG", "JPEG", "GIF", "ICO"};
  const std::string line = DescribePictureFile(facts, decoded, names[outcome % 5]);
  FUZZ_CHECK(line.size() < 4096);
  return 0;
}
