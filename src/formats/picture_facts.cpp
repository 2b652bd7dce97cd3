// Picture headers read for what they declare, and the -v line made of them. Each reader stops where the
// bytes end; nothing here decodes pixels.
#include "formats/picture_facts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "formats/bytes.h"

namespace formats {
namespace {

// Walks that follow offsets written in the file stop after this many steps: a directory or block chain
// may point back into itself.
constexpr int kMaxSteps = 65536;

bool StartsWith(const uint8_t* data, std::size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

void ReadPng(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return;
  facts.width = Be32(data + 16);
  facts.height = Be32(data + 20);
  facts.bitDepth = data[24];
  static constexpr ColourType kTypes[] = {ColourType::Grey,    ColourType::Unknown,   ColourType::Rgb,
                                          ColourType::Indexed, ColourType::GreyAlpha, ColourType::Unknown,
                                          ColourType::Rgba};
  facts.colour = data[25] < std::size(kTypes) ? kTypes[data[25]] : ColourType::Unknown;
  if (data[28] == 1) facts.detail = "Adam7-interlaced";
  // The palette and the transparency chunk come before the image data.
  uint64_t at = 8;
  for (int step = 0; step < kMaxSteps && at + 8 <= size; ++step) {
    const uint32_t length = Be32(data + at);
    const uint8_t* type = data + at + 4;
    const bool whole = at + 12 + length <= size;  // a chunk the file cut short says nothing
    if (std::memcmp(type, "PLTE", 4) == 0 && whole) facts.paletteSize = length / 3;
    if (std::memcmp(type, "tRNS", 4) == 0 && whole) facts.transparency = true;
    if (std::memcmp(type, "acTL", 4) == 0 && whole && length >= 8) facts.frames = Be32(data + at + 8);
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    at += uint64_t{12} + length;
  }
}

void ReadJpeg(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  int adobeTransform = -1;
  std::size_t at = 2;
  for (int step = 0; step < kMaxSteps && at + 1 < size; ++step) {
    if (data[at] != 0xFF) {
      ++at;  // bytes between segments are skipped, as decoders do
      continue;
    }
    const uint8_t code = data[at + 1];
    at += 2;
    if (code == 0xFF) {
      --at;  // a fill byte: the next FF starts the marker
      continue;
    }
    if (code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length
    if (code == 0xD9 || code == 0xDA || at + 2 > size) break;  // the frame header comes before the scan
    const std::size_t length = Be16(data + at);
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame && at + 8 <= size) {
      facts.bitDepth = data[at + 2];
      facts.height = Be16(data + at + 3);
      facts.width = Be16(data + at + 5);
      const uint8_t components = data[at + 7];
      facts.colour = components == 1   ? ColourType::Grey
                     : components == 3 ? ColourType::YCbCr
                     : components == 4 ? ColourType::Cmyk
                                       : ColourType::Unknown;
      facts.detail = code == 0xC0   ? "baseline"
                     : code == 0xC1 ? "extended sequential"
                     : code == 0xC2 ? "progressive"
                     : code == 0xC3 ? "lossless"
                                    : "arithmetic-coded or hierarchical";
    }
    // Adobe's segment says how three components are stored: transform 0 is plain RGB.
    if (code == 0xEE && length >= 12 && at + 14 <= size && std::memcmp(data + at + 2, "Adobe", 5) == 0)
      adobeTransform = data[at + 13];
    at += length;
  }
  if (facts.colour == ColourType::YCbCr && adobeTransform == 0) facts.colour = ColourType::Rgb;
}

// Skips a GIF's chain of sub-blocks starting at `at`; returns the offset after its terminator.
std::size_t SkipSubBlocks(const uint8_t* data, std::size_t size, std::size_t at) {
  for (int step = 0; step < kMaxSteps && at < size; ++step) {
    const uint8_t count = data[at];
    at += 1 + std::size_t{count};
    if (count == 0) break;
  }
  return at;
}

void ReadGif(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  if (size < 13) return;
  facts.width = Le16(data + 6);
  facts.height = Le16(data + 8);
  facts.colour = ColourType::Indexed;
  const uint32_t global = (data[10] & 0x80) != 0 ? 2u << (data[10] & 7) : 0;
  facts.paletteSize = global;
  std::size_t at = 13 + 3 * std::size_t{global};
  for (int step = 0; step < kMaxSteps && at < size; ++step) {
    const uint8_t block = data[at];
    if (block == 0x21 && at + 2 < size) {
      const uint8_t label = data[at + 1];
      // A graphic control extension's first flag says the frame has a transparent index.
      if (label == 0xF9 && at + 3 < size && (data[at + 3] & 1) != 0) facts.transparency = true;
      // Its data block (and an application extension's) is read as such even when empty, as the decoder
      // reads it; the sub-blocks after it go on to the next empty one.
      std::size_t next = at + 2;
      if (label == 0xF9 || label == 0xFF) next += 1 + std::size_t{data[next]};
      at = SkipSubBlocks(data, size, next);
    } else if (block == 0x2C && at + 10 <= size) {
      ++facts.frames;
      const uint32_t local = (data[at + 9] & 0x80) != 0 ? 2u << (data[at + 9] & 7) : 0;
      if (facts.paletteSize == 0) facts.paletteSize = local;
      at = SkipSubBlocks(data, size, at + 10 + 3 * std::size_t{local} + 1);
    } else {
      break;  // the trailer, or bytes that are no block
    }
  }
}

void ReadBmp(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  if (size < 18) return;
  const uint32_t header = Le32(data + 14);
  facts.bitsPerPixel = true;
  uint32_t compression = 0, coloursUsed = 0;
  if (header == 12 && size >= 26) {  // OS/2's core header: 16-bit sizes
    facts.width = Le16(data + 18);
    facts.height = Le16(data + 20);
    facts.bitDepth = Le16(data + 24);
  } else if (header >= 40 && size >= 34) {
    const auto width = static_cast<int32_t>(Le32(data + 18));
    const auto height = static_cast<int32_t>(Le32(data + 22));
    facts.width = width < 0 ? 0u - static_cast<uint32_t>(width) : static_cast<uint32_t>(width);
    facts.height = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
    facts.bitDepth = Le16(data + 28);
    compression = Le32(data + 30);
    if (size >= 50) coloursUsed = Le32(data + 46);
    if (height < 0) facts.detail = "rows stored top first";
  } else {
    return;
  }
  if (facts.bitDepth >= 1 && facts.bitDepth <= 8) {
    facts.colour = ColourType::Indexed;
    facts.paletteSize = coloursUsed != 0 ? coloursUsed : 1u << facts.bitDepth;
  }
  static constexpr const char* kCompressions[] = {
      nullptr,      "RLE-compressed (8 bits)", "RLE-compressed (4 bits)", "bit fields", "JPEG inside",
      "PNG inside", "bit fields with alpha"};
  if (compression < std::size(kCompressions) && kCompressions[compression] != nullptr)
    facts.detail = facts.detail.empty() ? kCompressions[compression]
                                        : std::string(kCompressions[compression]) + ", " + facts.detail;
}

void ReadTiff(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  const bool big = data[0] == 'M';
  const auto u16 = [&](std::size_t at) -> uint32_t { return big ? Be16(data + at) : Le16(data + at); };
  const auto u32 = [&](std::size_t at) -> uint32_t { return big ? Be32(data + at) : Le32(data + at); };
  uint64_t directory = size >= 8 ? u32(4) : 0;
  uint32_t samples = 1, bits = 1, photometric = 2, compression = 1;
  bool extraSamples = false;
  std::set<uint64_t> seen;  // a directory met again closes a loop: the pages are counted once
  for (int step = 0; step < kMaxSteps && directory != 0 && directory + 2 <= size; ++step) {
    if (!seen.insert(directory).second) break;
    const uint32_t count = u16(static_cast<std::size_t>(directory));
    const uint64_t end = directory + 2 + uint64_t{count} * 12;
    if (facts.frames++ == 0) {
      for (uint64_t entry = directory + 2; entry + 12 <= std::min<uint64_t>(end, size); entry += 12) {
        const auto e = static_cast<std::size_t>(entry);
        const uint32_t tag = u16(e), type = u16(e + 2), values = u32(e + 4);
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256) facts.width = value;
        if (tag == 257) facts.height = value;
        if (tag == 258) {
          // More than two 16-bit values lie elsewhere in the file: the first one says it for all.
          const uint32_t where = u32(e + 8);
          bits = type == 3 && values > 2 ? (uint64_t{where} + 2 <= size ? u16(where) : 0) : value;
        }
        if (tag == 259) compression = value;
        if (tag == 262) photometric = value;
        if (tag == 277) samples = value;
        if (tag == 338 && values > 0) extraSamples = true;
      }
    }
    if (end + 4 > size) break;
    directory = u32(static_cast<std::size_t>(end));
  }
  if (facts.frames == 0) return;
  facts.bitDepth = bits;
  facts.transparency = extraSamples;
  switch (photometric) {
    case 0:
    case 1:
      facts.colour = extraSamples ? ColourType::GreyAlpha : ColourType::Grey;
      break;
    case 2:
      facts.colour = extraSamples ? ColourType::Rgba : ColourType::Rgb;
      break;
    case 3:
      facts.colour = ColourType::Indexed;
      facts.paletteSize = bits >= 1 && bits <= 16 ? 1u << bits : 0;
      break;
    case 5:
      facts.colour = ColourType::Cmyk;
      break;
    case 6:
      facts.colour = ColourType::YCbCr;
      break;
    default:
      break;
  }
  if (photometric == 2 && samples < 3) facts.colour = ColourType::Unknown;
  static const struct {
    uint32_t code;
    const char* name;
  } kCompressions[] = {{1, "uncompressed"},           {5, "LZW-compressed"},
                       {7, "JPEG-compressed"},        {8, "Deflate-compressed"},
                       {32946, "Deflate-compressed"}, {32773, "PackBits-compressed"}};
  for (const auto& known : kCompressions)
    if (known.code == compression) facts.detail = known.name;
}

void ReadIco(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  try {
    const IconDirectory directory = ParseIconDirectory(data, size);
    facts.icons = directory.entries;
    if (directory.isCursor) facts.detail = "a cursor";
  } catch (const IconFormatError&) {
    // A directory that does not hold together: its images stay unknown, as does the picture.
  }
}

// The next quoted string of an XPM text from `at`; `at` moves past it. Empty at the end.
std::string_view NextQuoted(std::string_view text, std::size_t& at) {
  const std::size_t open = text.find('"', at);
  if (open == std::string_view::npos) return at = text.size(), std::string_view();
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return at = text.size(), std::string_view();
  at = close + 1;
  return text.substr(open + 1, close - open - 1);
}

void ReadXpm(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  const std::string values(NextQuoted(text, at));
  unsigned width = 0, height = 0, colours = 0, characters = 0;
  if (std::sscanf(values.c_str(), "%u %u %u %u", &width, &height, &colours, &characters) != 4) return;
  facts.width = width;
  facts.height = height;
  facts.colour = ColourType::Indexed;
  facts.paletteSize = colours;
  facts.detail = std::to_string(characters) + (characters == 1 ? " character" : " characters") + " a pixel";
  for (unsigned colour = 0; colour < colours && at < text.size(); ++colour) {
    const std::string_view line = NextQuoted(text, at);
    // After the pixel's characters: pairs of a key and a colour; "None" is the transparent one.
    std::string lower(line.substr(std::min<std::size_t>(characters, line.size())));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (lower.find("none") != std::string::npos) facts.transparency = true;
  }
}

// An unsigned decimal of a PNM header after blanks and comments; 0 when there is none.
uint32_t PnmNumber(const uint8_t* data, std::size_t size, std::size_t& at) {
  for (; at < size; ++at) {
    if (data[at] == '#') {
      while (at < size && data[at] != '\n') ++at;
    } else if (data[at] != ' ' && data[at] != '\t' && data[at] != '\r' && data[at] != '\n') {
      break;
    }
  }
  uint64_t value = 0;
  for (; at < size && data[at] >= '0' && data[at] <= '9' && value < 0xFFFFFFFFu; ++at)
    value = value * 10 + (data[at] - '0');
  return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

void ReadPnm(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  const char kind = static_cast<char>(data[1]);
  static constexpr const char* kKinds[] = {"PBM, text",   "PGM, text",   "PPM, text",
                                           "PBM, binary", "PGM, binary", "PPM, binary"};
  facts.detail = kKinds[kind - '1'];
  std::size_t at = 2;
  facts.width = PnmNumber(data, size, at);
  facts.height = PnmNumber(data, size, at);
  const bool bitmap = kind == '1' || kind == '4';
  facts.colour = kind == '3' || kind == '6' ? ColourType::Rgb : ColourType::Grey;
  const uint32_t maximum = bitmap ? 1 : PnmNumber(data, size, at);
  facts.bitDepth = maximum == 0 ? 0 : maximum == 1 ? 1 : maximum < 256 ? 8 : 16;
}

void ReadIcns(const uint8_t* data, std::size_t size, PictureFacts& facts) {
  uint32_t elements = 0;
  uint64_t at = 8;
  for (int step = 0; step < kMaxSteps && at + 8 <= size; ++step) {
    const uint32_t length = Be32(data + at + 4);
    if (length < 8) break;
    ++elements;
    at += length;
  }
  facts.detail = std::to_string(elements) + (elements == 1 ? " element" : " elements");
}

std::string ColourWords(ColourType colour) {
  switch (colour) {
    case ColourType::Grey:
      return "grey";
    case ColourType::GreyAlpha:
      return "grey with alpha";
    case ColourType::Rgb:
      return "RGB";
    case ColourType::Rgba:
      return "RGBA";
    case ColourType::Indexed:
      return "indexed";
    case ColourType::YCbCr:
      return "YCbCr";
    case ColourType::Cmyk:
      return "CMYK";
    case ColourType::Unknown:
      break;
  }
  return {};
}

std::string Count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the header declares, after the format's name: "256 x 256, 8-bit RGBA". An icon's count of images
// is left to the note of the one chosen, when there is one.
std::string Declared(const PictureFacts& f, const DecodedFacts& d) {
  std::vector<std::string> parts;
  if (f.width != 0 && f.height != 0)
    parts.push_back(std::to_string(f.width) + " x " + std::to_string(f.height));
  const std::string colour = ColourWords(f.colour);
  switch (f.format) {
    case ContentFormat::Png:
    case ContentFormat::Jpeg:
    case ContentFormat::Tiff:
    case ContentFormat::Pnm:
      if (f.bitDepth != 0 && !colour.empty()) parts.push_back(std::to_string(f.bitDepth) + "-bit " + colour);
      break;
    case ContentFormat::Bmp:
      if (f.bitDepth != 0) parts.push_back(Count(f.bitDepth, "bit per pixel", "bits per pixel"));
      break;
    case ContentFormat::Ico:
      if (!f.icons.empty() && d.iconImage < 0)
        parts.push_back(Count(static_cast<uint32_t>(f.icons.size()), "image", "images"));
      break;
    default:
      break;
  }
  if (f.paletteSize != 0) {
    std::string palette =
        (f.format == ContentFormat::Xpm ? "" : "palette of ") + Count(f.paletteSize, "colour", "colours");
    if (f.transparency)
      palette += f.format == ContentFormat::Png   ? " with transparency (tRNS)"
                 : f.format == ContentFormat::Xpm ? ", one transparent (None)"
                 : f.format == ContentFormat::Gif ? ", one transparent"
                                                  : "";
    parts.push_back(palette);
  } else if (f.transparency && f.format == ContentFormat::Png) {
    parts.push_back("a transparent colour (tRNS)");
  }
  if (!f.detail.empty()) parts.push_back(f.detail);
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Whether the file's pixels carry alpha or a transparent colour, by its header.
bool FileHasAlpha(const PictureFacts& f) {
  return f.colour == ColourType::GreyAlpha || f.colour == ColourType::Rgba || f.transparency;
}

// What the decoder made of the file: the conversions to 8-bit R, G, B(, A), the frame, page or image it
// took. Nothing when the header says too little to tell.
std::vector<std::string> DecodingNotes(const PictureFacts& f, const DecodedFacts& d) {
  std::vector<std::string> notes;
  if (d.iconImage >= 0 && static_cast<std::size_t>(d.iconImage) < f.icons.size()) {
    const IconEntry& e = f.icons[static_cast<std::size_t>(d.iconImage)];
    notes.push_back("image " + std::to_string(d.iconImage + 1) + " of " + std::to_string(f.icons.size()) +
                    " (" + std::to_string(e.width) + " x " + std::to_string(e.height) +
                    (e.bitCount != 0 ? ", " + Count(e.bitCount, "bit", "bits") : std::string()) +
                    (e.isPng ? ", PNG" : "") + ") chosen");
  }
  if (!d.decoded) return notes;
  if (f.frames > 1 && f.format == ContentFormat::Gif)
    notes.push_back("frame 1 of " + std::to_string(f.frames));
  if (f.frames > 1 && f.format == ContentFormat::Tiff)
    notes.push_back("page 1 of " + std::to_string(f.frames));
  if (f.frames > 1 && f.format == ContentFormat::Png) notes.push_back("its default image of an animation");
  const bool perChannel = f.format == ContentFormat::Png || f.format == ContentFormat::Jpeg ||
                          f.format == ContentFormat::Tiff || f.format == ContentFormat::Pnm;
  if (perChannel && f.bitDepth != 0 && f.bitDepth != 8 && f.colour != ColourType::Indexed &&
      f.colour != ColourType::Unknown)
    notes.push_back("decoded to 8 bits per channel");
  if (f.format == ContentFormat::Bmp && (f.bitDepth == 16 || f.bitDepth == 64))
    notes.push_back("decoded to 8 bits per channel");
  if (f.colour == ColourType::Grey || f.colour == ColourType::GreyAlpha) notes.push_back("grey made RGB");
  if (f.colour == ColourType::YCbCr) notes.push_back("YCbCr made RGB");
  if (f.colour == ColourType::Cmyk) notes.push_back("CMYK made RGB");
  if (f.colour == ColourType::Indexed && f.format != ContentFormat::Ico)
    notes.push_back(d.alpha ? "palette expanded to RGBA" : "palette expanded to RGB");
  if (f.colour != ColourType::Indexed && f.transparency && f.format == ContentFormat::Png && d.alpha)
    notes.push_back("the transparent colour made alpha");
  // Only where the header tells for sure whether the pixels have alpha (not BMP's fourth byte, nor icons).
  const bool alphaKnown = f.colour != ColourType::Unknown && f.colour != ColourType::Indexed &&
                          f.format != ContentFormat::Bmp && f.format != ContentFormat::Ico;
  if (alphaKnown && !FileHasAlpha(f) && d.alpha) notes.push_back("an opaque alpha channel added");
  if (alphaKnown && FileHasAlpha(f) && !d.alpha) notes.push_back("its alpha dropped");
  return notes;
}

}  // namespace

std::string_view ContentFormatName(ContentFormat format) {
  switch (format) {
    case ContentFormat::Png:
      return "PNG";
    case ContentFormat::Jpeg:
      return "JPEG";
    case ContentFormat::Gif:
      return "GIF";
    case ContentFormat::Bmp:
      return "BMP";
    case ContentFormat::Tiff:
      return "TIFF";
    case ContentFormat::Ico:
      return "ICO";
    case ContentFormat::Xpm:
      return "XPM";
    case ContentFormat::Pnm:
      return "PNM";
    case ContentFormat::Icns:
      return "ICNS";
    case ContentFormat::Unknown:
      break;
  }
  return {};
}

PictureFacts ReadPictureFacts(const uint8_t* data, std::size_t size) {
  PictureFacts facts;
  if (data == nullptr) return facts;
  // The signatures, as the formats' own specifications give them.
  if (HasPngSignature(data, size)) {
    facts.format = ContentFormat::Png;
    ReadPng(data, size, facts);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    facts.format = ContentFormat::Jpeg;
    ReadJpeg(data, size, facts);
  } else if (StartsWith(data, size, "GIF87a") || StartsWith(data, size, "GIF89a")) {
    facts.format = ContentFormat::Gif;
    ReadGif(data, size, facts);
  } else if (StartsWith(data, size, "BM")) {
    facts.format = ContentFormat::Bmp;
    ReadBmp(data, size, facts);
  } else if (StartsWith(data, size, std::string_view("II*\0", 4)) ||
             StartsWith(data, size, std::string_view("MM\0*", 4))) {
    facts.format = ContentFormat::Tiff;
    ReadTiff(data, size, facts);
  } else if (size >= 6 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0 &&
             Le16(data + 4) != 0) {
    facts.format = ContentFormat::Ico;
    ReadIco(data, size, facts);
  } else if (StartsWith(data, size, "/* XPM */")) {
    facts.format = ContentFormat::Xpm;
    ReadXpm(data, size, facts);
  } else if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
             (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n' || data[2] == '#')) {
    facts.format = ContentFormat::Pnm;
    ReadPnm(data, size, facts);
  } else if (StartsWith(data, size, "icns")) {
    facts.format = ContentFormat::Icns;
    ReadIcns(data, size, facts);
  }
  return facts;
}

std::string DescribePictureFile(const PictureFacts& facts, const DecodedFacts& decoded,
                                std::string_view nameSays) {
  const std::string_view holds = ContentFormatName(facts.format);
  std::vector<std::string> notes = DecodingNotes(facts, decoded);
  std::string line;
  if (holds.empty()) {
    if (nameSays.empty()) return {};
    line = "the file's bytes are of no picture format known here; its name says " + std::string(nameSays);
  } else if (holds != nameSays) {
    const std::string declared = Declared(facts, decoded);
    line = "the file holds a " + std::string(holds) + " picture" +
           (declared.empty() ? std::string() : " (" + declared + ")") + "; its name says " +
           (nameSays.empty() ? std::string("no picture format") : std::string(nameSays));
  } else {
    const std::string declared = Declared(facts, decoded);
    line = std::string(holds) + (declared.empty() ? std::string() : ", " + declared);
  }
  for (const std::string& note : notes) line += ", " + note;
  return line;
}

}  // namespace formats
