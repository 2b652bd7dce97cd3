// Writes the seed corpus of every fuzz target: small valid inputs, one file each, into DIR/<target>/.
// Usage: make_seeds DIR. The files in fuzz/corpus/ came from here; findings are added beside them.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "harness/png_file.h"

using namespace testpictures;

namespace {

// Seed builds every path from this, so main sets it before the first call.
std::string root;

// Writes one seed to root/target/name, replacing a file of that name and leaving other files in
// the directory alone. A failed open or a short write ends the whole run with status 1, so later
// seeds are then not written.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  // From a target's second seed on, the directory exists and mkdir fails with EEXIST, so the
  // result is not tested. Any other failure shows when the file is opened.
  mkdir((root + "/" + target).c_str(), 0755);
  const std::string path = root + "/" + target + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

// Puts a target's selector byte in front of a file's bytes. Calls nest from the inside out: the
// outermost byte comes first.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The picture target's extension numbers (fuzz/picture_fuzz.cpp).
enum Extension : uint8_t { kPng, kJpg, kBmp, kGif, kIco, kCur, kTiff, kPpm, kPgm, kPbm, kXpm, kIcns };

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  root = argv[1];
  mkdir(root.c_str(), 0755);

  const Image small = Quadrants(8, 6, 128);
  const Image opaque = Quadrants(8, 6);
  const Bytes png = Encode(small, "png");
  const Bytes jpeg = Encode(opaque, "jpeg", {{"quality", "50"}});
  const Bytes bitmapIcon = AssembleIcon({BitmapIconImage(Quadrants(16, 16, 128))});
  IconImage big = PngIconImage(Quadrants(4, 4, 128));
  big.width = big.height = 256;  // written as 0 in the directory
  const Bytes multiIcon =
      AssembleIcon({BitmapIconImage(Quadrants(16, 16)), PngIconImage(Quadrants(8, 8, 128)), big});
  const Bytes cursor = AssembleIcon({BitmapIconImage(Quadrants(16, 16, 128))}, 2);

  Seed("icon_directory", "bitmap.ico", bitmapIcon);
  Seed("icon_directory", "multi.ico", multiIcon);
  Seed("icon_directory", "cursor.cur", cursor);

  // Width (2 bytes), height, flags (alpha, layout, short stride), stride change, bytes held back.
  Bytes pixels;
  for (int i = 0; i < 64; ++i) pixels.push_back(static_cast<uint8_t>(i * 37));
  Seed("pixel_conversion", "rgba-bgra", Prefixed(37, Prefixed(0, [&] {
                                                   Bytes b{5, 0x01, 3, 0};
                                                   b.insert(b.end(), pixels.begin(), pixels.end());
                                                   return b;
                                                 }())));
  for (uint8_t flags = 0; flags < 8; ++flags) {
    Bytes b{23, 0, 4, flags, static_cast<uint8_t>(flags * 2), 0};
    b.insert(b.end(), pixels.begin(), pixels.end());
    Seed("pixel_conversion", "shape-" + std::to_string(flags), b);
  }

  // Width, height, depth, the nine layout bytes, bytes per line.
  const std::vector<std::vector<uint8_t>> layouts = {
      {32, 8, 16, 8, 8, 8, 0, 8, 24}, {32, 8, 0, 8, 8, 8, 16, 8, 24}, {32, 8, 16, 8, 8, 8, 0, 0, 24},
      {32, 8, 16, 8, 8, 8, 0, 0, 0},  {8, 8, 0, 8, 8, 8, 0, 0, 24},   {24, 8, 16, 8, 8, 8, 0, 0, 0},
      {16, 5, 11, 6, 5, 5, 0, 0, 0}};
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    Bytes b{4, 0, 4, 0, 32};
    b.insert(b.end(), layouts[i].begin(), layouts[i].end());
    b.insert(b.end(), {16, 0});
    Seed("texture_format", "layout-" + std::to_string(i + 1), b);
  }

  Seed("stream_end", "whole.jpg", Prefixed(0, jpeg));
  Seed("stream_end", "pieces.jpg", Prefixed(14, jpeg));
  Seed("stream_end", "whole.png", Prefixed(1, png));
  Seed("stream_end", "pieces.png", Prefixed(9, png));

  Seed("declared_size", "picture.xpm", Prefixed(0, EncodeXpm(Quadrants(4, 4, 0))));
  Seed("declared_size", "anim.gif", Prefixed(2, EncodeGif(Quadrants(8, 6, 0))));
  Seed("declared_size", "app.icns", Prefixed(1, EncodeIcns(png)));
  Seed("declared_size", "alpha.png", Prefixed(3, png));
  Seed("declared_size", "photo.jpg", Prefixed(4, jpeg));
  Seed("declared_size", "picture.bmp", Prefixed(5, Encode(opaque, "bmp")));
  Seed(
      "declared_size", "app.ico",
      Prefixed(6, AssembleIcon({BitmapIconImage(Quadrants(16, 16, 0)), PngIconImage(Quadrants(32, 32, 0))})));
  Seed("declared_size", "picture.ppm", Prefixed(7, EncodePpm(Quadrants(4, 4, 0))));
  Seed("declared_size", "picture.tif", Prefixed(8, Encode(opaque, "tiff")));

  // The first byte: decoded or not, with alpha or not, the icon image chosen.
  Seed("picture_facts", "alpha.png", Prefixed(3, png));
  Seed("picture_facts", "grey16.png",
       Prefixed(1, harness::PngFile({2, 2, harness::PngColour::kGrey, 16, {Bytes(4), Bytes(4)}, {}, {}})));
  Seed("picture_facts", "indexed.png",
       Prefixed(3, harness::PngFile({2, 2, harness::PngColour::kIndexed, 8, {Bytes(2), Bytes(2)}, {1, 2, 3}, {0}})));
  Seed("picture_facts", "photo.jpg", Prefixed(1, jpeg));
  Seed("picture_facts", "anim.gif", Prefixed(3, EncodeGif(Quadrants(8, 6, 0))));
  Seed("picture_facts", "picture.bmp", Prefixed(1, Encode(opaque, "bmp")));
  Seed("picture_facts", "scan.tiff", Prefixed(1, Encode(opaque, "tiff")));
  Seed("picture_facts", "multi.ico", Prefixed(9, multiIcon));
  Seed("picture_facts", "sprite.xpm", Prefixed(3, EncodeXpm(Quadrants(8, 6, 0))));
  Seed("picture_facts", "grab.ppm", Prefixed(1, EncodePpm(opaque)));
  Seed("picture_facts", "app.icns", Prefixed(1, EncodeIcns(png)));

  Seed("picture", "alpha.png", Prefixed(kPng, png));
  Seed("picture", "photo.jpg", Prefixed(kJpg, jpeg));
  Seed("picture", "picture.bmp", Prefixed(kBmp, Encode(opaque, "bmp")));
  Seed("picture", "anim.gif", Prefixed(kGif, EncodeGif(Quadrants(8, 6, 0))));
  Seed("picture", "multi.ico", Prefixed(kIco, multiIcon));
  Seed("picture", "pointer.cur", Prefixed(kCur, cursor));
  Seed("picture", "scan.tiff", Prefixed(kTiff, Encode(opaque, "tiff")));
  Seed("picture", "grab.ppm", Prefixed(kPpm, EncodePpm(opaque)));
  Seed("picture", "grey.pgm",
       Prefixed(kPgm, Bytes{'P', '5', ' ', '2', ' ', '2', ' ', '2', '5', '5', '\n', 0, 80, 160, 255}));
  Seed("picture", "mask.pbm", Prefixed(kPbm, Bytes{'P', '4', ' ', '8', ' ', '2', '\n', 0xA5, 0x5A}));
  Seed("picture", "sprite.xpm", Prefixed(kXpm, EncodeXpm(Quadrants(8, 6, 0))));
  Seed("picture", "app.icns", Prefixed(kIcns, EncodeIcns(png)));
  return 0;
}
