// Writing file bytes by hand: little- and big-endian integers and text appended to a byte list, or set
// in place at an offset, for the pictures the tests, the fuzz seeds and the tools make. The program's
// own readers use formats/bytes.h. Header-only; needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
inline void PutLe16(Bytes& out, uint32_t v) {
  out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF);
}
inline void PutLe32(Bytes& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF), PutLe16(out, v >> 16);
}
inline void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

// The same over four bytes already there, from `at`. Throws std::out_of_range past the end.
inline void SetLe32(Bytes& bytes, std::size_t at, uint32_t v) {
  if (at + 4 > bytes.size()) throw std::out_of_range("SetLe32 past the end at " + std::to_string(at));
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void SetBe32(Bytes& bytes, std::size_t at, uint32_t v) {
  if (at + 4 > bytes.size()) throw std::out_of_range("SetBe32 past the end at " + std::to_string(at));
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace harness
