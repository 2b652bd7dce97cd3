// Whether a JPEG or PNG stream reaches its end marker (EOI, IEND): some decoders (gdk-pixbuf 2.42's)
// take data that stops early without an error, others fail with words of their own, so a cut-off file
// is told by its bytes, before any decoder sees them. A pure state machine over bytes, fed in pieces of
// any size (fuzzed).
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

class StreamEndScanner {
 public:
  enum class Format { Other, Jpeg, Png };
  explicit StreamEndScanner(Format format) : format_(format) {}

  void Feed(const uint8_t* bytes, std::size_t count);
  // True once the end marker was seen; always true for other formats, which are not checked here.
  bool Complete() const { return format_ == Format::Other || state_ == State::Done; }
  // True while the bytes so far are the start of a stream of this format that has not reached its end
  // marker: a cut-off file. False once the end was seen, for other formats, and for bytes that are not
  // this format at all (those are the decoder's to describe).
  bool EndsEarly() const {
    return format_ != Format::Other && state_ != State::Done && state_ != State::Invalid;
  }

 private:
  enum class State {
    Start,       // JPEG: expecting SOI (FF D8); PNG: reading the signature
    SeekMarker,  // JPEG: expecting FF (bytes between segments are skipped, as decoders do)
    MarkerCode,  // JPEG: the byte after FF
    Length,      // JPEG: a segment's 2-byte length; PNG: a chunk's length and type
    Skip,        // segment or chunk contents
    Entropy,     // JPEG: coded data after SOS
    EntropyFF,   // JPEG: coded data, after an FF
    Done,
    Invalid,  // not this format: left to the decoder to report
  };
  void FeedJpeg(uint8_t byte);
  void FeedPng(uint8_t byte);
  void JpegMarker(uint8_t code);
  void EndContents();  // a segment's or chunk's contents are over: what follows
  static bool IsRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }  // JPEG's RSTn markers

  Format format_;
  State state_ = State::Start;
  uint32_t got_ = 0;           // bytes of the current signature, length or header read so far
  uint8_t header_[8] = {};     // PNG chunk header being read
  uint64_t skip_ = 0;          // bytes left to skip
  bool inScanHeader_ = false;  // JPEG: the segment being skipped is SOS, coded data follows
  bool endAfterSkip_ = false;  // PNG: the chunk being skipped is IEND
};

}  // namespace formats
