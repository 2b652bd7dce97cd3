// Fuzzes the pixel-layout lookup with any description: the message box is scripted, and each call
// checks that the box is shown exactly when no table row matches, that the result is then the all-zero
// format, and that the message reads back as the description's nine values in the fixed layout
// (CR LF lines, labels padded to 13 characters, plain decimal numbers, an empty last line).
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "oglTextur.h"
#include "platform/gtk/message_box.h"

namespace {

std::vector<std::string> shown;

// The message split at CR LF; every line break must be a CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  FUZZ_CHECK(start == text.size());
  for (const std::string& line : lines) FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  return lines;
}

void CheckValueLine(const std::string& line, const char* label, uint8_t value) {
  FUZZ_CHECK(line.size() > 13 && line.compare(0, 13, label) == 0 && std::strlen(label) == 13);
  const std::string number = line.substr(13);
  FUZZ_CHECK(number == std::to_string(value));  // decimal, no sign, no leading zeros or blanks
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetMessageBoxHandler([](const std::string& text) { shown.push_back(text); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  TRawImageDescription d;
  d.Width = input.U16();
  d.Height = input.U16();
  d.Depth = input.Byte();
  uint8_t* fields[] = {&d.BitsPerPixel, &d.RedPrec,  &d.RedShift,  &d.GreenPrec, &d.GreenShift,
                       &d.BluePrec,     &d.BlueShift, &d.AlphaPrec, &d.AlphaShift};
  for (uint8_t* field : fields) *field = input.Byte();
  d.BytesPerLine = input.U16();

  const TTextureFormatEntry* row = nullptr;
  for (const TTextureFormatEntry& entry : TextureFormats) {
    if (entry.BitsPerPixel == d.BitsPerPixel &&
        entry.RedPrec == d.RedPrec && entry.RedShift == d.RedShift && entry.GreenPrec == d.GreenPrec &&
        entry.GreenShift == d.GreenShift && entry.BluePrec == d.BluePrec && entry.BlueShift == d.BlueShift &&
        entry.AlphaPrec == d.AlphaPrec && entry.AlphaShift == d.AlphaShift) {
      row = &entry;
      break;
    }
  }

  shown.clear();
  const TGLTextureFormat format = FindTextureFormat(d);
  if (row != nullptr) {
    FUZZ_CHECK(shown.empty());
    FUZZ_CHECK(std::memcmp(&format, &row->Format, sizeof format) == 0 && format.PixelFormat != 0);
    return 0;
  }
  FUZZ_CHECK(shown.size() == 1);
  FUZZ_CHECK(format.InternalFormat == 0 && format.PixelFormat == 0 && format.PixelType == 0);

  const std::vector<std::string> lines = Lines(shown[0]);
  FUZZ_CHECK(lines.size() == 17);
  FUZZ_CHECK(lines[0] == "Undefiniertes Format");
  CheckValueLine(lines[2], "BitsPerPixel:", d.BitsPerPixel);
  CheckValueLine(lines[4], "RedPrec:     ", d.RedPrec);
  CheckValueLine(lines[5], "RedShift:    ", d.RedShift);
  CheckValueLine(lines[7], "GreenPrec:   ", d.GreenPrec);
  CheckValueLine(lines[8], "GreenShift:  ", d.GreenShift);
  CheckValueLine(lines[10], "BluePrec:    ", d.BluePrec);
  CheckValueLine(lines[11], "BlueShift:   ", d.BlueShift);
  CheckValueLine(lines[14], "AlphaPrec:   ", d.AlphaPrec);
  CheckValueLine(lines[15], "AlphaShift:  ", d.AlphaShift);
  for (const std::size_t empty : {1, 3, 6, 9, 12, 13, 16}) FUZZ_CHECK(lines[empty].empty());
  return 0;
}
