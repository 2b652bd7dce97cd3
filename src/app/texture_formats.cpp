// The texture module's pixel-layout table and its lookup: data and a comparison of bytes, nothing that
// calls GL or the toolkit, so that the table is checked beside the conversion on any CPU.
#include "oglTextur.h"

using namespace platform::gl;  // the rows read as plain GL

// Searched first to last: 32-bit B,G,R,A; 32-bit R,G,B,A; 32-bit B,G,R,x (alpha shift 24 or 0);
// 8-bit luminance; 24-bit B,G,R.
constexpr TTextureFormatEntry kTextureFormatRows[] = {
    {32, 8, 16, 8, 8, 8, 0, 8, 24, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {32, 8, 0, 8, 8, 8, 16, 8, 24, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
    {32, 8, 16, 8, 8, 8, 0, 0, 24, {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {32, 8, 16, 8, 8, 8, 0, 0, 0, {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
    // Matches only an 8-bit description with green shift 8 and alpha shift 24, as the table has it.
    {8, 8, 0, 8, 8, 8, 0, 0, 24, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
    {24, 8, 16, 8, 8, 8, 0, 0, 0, {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}},
};
const std::span<const TTextureFormatEntry> TextureFormats = kTextureFormatRows;

int TextureFormatRow(const TRawImageDescription& d) {
  for (int row = 1; row <= static_cast<int>(TextureFormats.size()); ++row) {
    const TTextureFormatEntry& e = TextureFormats[row - 1];
    if (e.BitsPerPixel == d.BitsPerPixel && e.RedPrec == d.RedPrec && e.RedShift == d.RedShift &&
        e.GreenPrec == d.GreenPrec && e.GreenShift == d.GreenShift && e.BluePrec == d.BluePrec &&
        e.BlueShift == d.BlueShift && e.AlphaPrec == d.AlphaPrec && e.AlphaShift == d.AlphaShift)
      return row;
  }
  return 0;
}
