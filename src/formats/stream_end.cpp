// JPEG: SOI, then segments (FF, code, 2-byte big-endian length that counts itself, contents); SOS is
// followed by coded data in which FF is escaped as FF 00 and restart markers are FF D0..D7; EOI is FF D9.
// PNG: the 8-byte signature, then chunks (4-byte length, 4-byte type, data, 4-byte CRC) up to IEND.
#include "formats/stream_end.h"

#include <cstring>

#include "formats/bytes.h"

namespace formats {

void StreamEndScanner::Feed(const uint8_t* bytes, std::size_t count) {
  if (format_ == Format::Other) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (state_ == State::Done || state_ == State::Invalid) return;
    if (state_ == State::Skip) {
      // Whole runs at once: contents can be long.
      const std::size_t run = static_cast<std::size_t>(skip_ < count - i ? skip_ : count - i);
      skip_ -= run;
      i += run - 1;
      if (skip_ == 0) EndContents();
      continue;
    }
    format_ == Format::Jpeg ? FeedJpeg(bytes[i]) : FeedPng(bytes[i]);
  }
}

void StreamEndScanner::EndContents() {
  state_ = endAfterSkip_            ? State::Done
           : format_ == Format::Png ? State::Length
           : inScanHeader_          ? State::Entropy
                                    : State::SeekMarker;
  inScanHeader_ = false;
}

void StreamEndScanner::JpegMarker(uint8_t code) {
  if (code == 0xFF) {
    state_ = State::MarkerCode;  // fill byte
  } else if (code == 0xD9) {
    state_ = State::Done;
  } else if (code == 0xD8 || code == 0x01 || IsRestart(code)) {
    state_ = State::SeekMarker;  // markers without a length
  } else {
    inScanHeader_ = code == 0xDA;
    state_ = State::Length;
    got_ = 0;
    skip_ = 0;
  }
}

void StreamEndScanner::FeedJpeg(uint8_t byte) {
  switch (state_) {
    case State::Start:
      if (byte != (got_ == 0 ? 0xFF : 0xD8)) {
        state_ = State::Invalid;
      } else if (++got_ == 2) {
        state_ = State::SeekMarker;
      }
      break;
    case State::SeekMarker:
      if (byte == 0xFF) state_ = State::MarkerCode;
      break;
    case State::MarkerCode:
      JpegMarker(byte);
      break;
    case State::Length:
      skip_ = skip_ << 8 | byte;
      if (++got_ == 2) {
        if (skip_ < 2) {
          state_ = State::Invalid;
        } else if ((skip_ -= 2) == 0) {
          EndContents();
        } else {
          state_ = State::Skip;
        }
      }
      break;
    case State::Entropy:
      if (byte == 0xFF) state_ = State::EntropyFF;
      break;
    case State::EntropyFF:
      if (byte == 0x00 || IsRestart(byte)) {
        state_ = State::Entropy;
      } else if (byte != 0xFF) {
        JpegMarker(byte);
      }
      break;
    default:
      break;
  }
}

void StreamEndScanner::FeedPng(uint8_t byte) {
  if (state_ == State::Start) {
    if (byte != kPngSignature[got_]) {
      state_ = State::Invalid;
    } else if (++got_ == sizeof kPngSignature) {
      state_ = State::Length;
      got_ = 0;
    }
    return;
  }
  // State::Length: the chunk's length and type.
  header_[got_++] = byte;
  if (got_ < sizeof header_) return;
  got_ = 0;
  const uint32_t length = Be32(header_);
  if (length > 0x7FFFFFFFu) {
    state_ = State::Invalid;
    return;
  }
  skip_ = uint64_t{length} + 4;  // data and CRC
  endAfterSkip_ = std::memcmp(header_ + 4, "IEND", 4) == 0;
  state_ = State::Skip;
}

}  // namespace formats
