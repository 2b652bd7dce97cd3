// Fuzzes the JPEG/PNG end-marker check: the answers (whole, cut short) must not depend on how the bytes
// are split into pieces, and never both hold. The first byte picks the format and the piece sizes; the
// rest is the stream.
#include <algorithm>

#include "formats/stream_end.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  const auto format = choice & 1 ? StreamEndScanner::Format::Png : StreamEndScanner::Format::Jpeg;
  const uint8_t* stream = input.Rest();
  const std::size_t length = input.RestSize();

  StreamEndScanner whole(format);
  whole.Feed(stream, length);

  StreamEndScanner pieces(format);
  const std::size_t step = static_cast<std::size_t>(choice >> 1) + 1;
  for (std::size_t at = 0, n = 0; at < length; at += n) {
    // Piece sizes vary with the position: 1 .. step bytes, and an empty piece now and then.
    n = std::min(length - at, (at * 7 + step) % (step + 1));
    pieces.Feed(stream + at, n);
    if (n == 0) n = 1, pieces.Feed(stream + at, 1);
  }

  StreamEndScanner bytes(format);
  for (std::size_t at = 0; at < length; ++at) bytes.Feed(stream + at, 1);

  FUZZ_CHECK(whole.Complete() == pieces.Complete());
  FUZZ_CHECK(whole.Complete() == bytes.Complete());
  FUZZ_CHECK(whole.EndsEarly() == pieces.EndsEarly());
  FUZZ_CHECK(whole.EndsEarly() == bytes.EndsEarly());
  // A stream is whole, cut, or not of the format: never whole and cut at once.
  FUZZ_CHECK(!(whole.Complete() && whole.EndsEarly()));
  return 0;
}
