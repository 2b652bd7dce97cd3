// The hostile image files: what a user's folder could hold under the names texscene reads. Each case
// makes its file (or whatever stands at the path) at test time: truncated and empty files, random
// bytes, a valid picture of the wrong kind, headers that declare absurd sizes, broken icon directories,
// a directory, a FIFO, a file that cannot be read even by root, and a symbolic-link loop. Used by
// tests/hostile_files_test.cpp, which runs the whole program on each.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/picture_files.h"

namespace hostile {

using harness::SetBe32;
using harness::SetLe32;
using testpictures::BmpClaiming;
using testpictures::Bytes;
using testpictures::GifClaiming;
using testpictures::PngClaiming;

// The three names the program reads, each with its sample picture in assets/.
enum class Slot { Background, Tree, Icon };

inline const char* FileName(Slot slot) {
  return slot == Slot::Background ? "Wald.jpg" : slot == Slot::Tree ? "baum.png" : "project1.ico";
}

inline Bytes Sample(Slot slot) {
  std::ifstream file(std::string(TEXSCENE_SOURCE_DIR "/assets/") + FileName(slot), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline Bytes Truncated(Bytes bytes, std::size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

inline Bytes RandomBytes(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// The sample JPEG with its frame header (SOF0/SOF2) claiming width × height.
inline Bytes JpegClaiming(uint16_t width, uint16_t height) {
  Bytes jpeg = Sample(Slot::Background);
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = height >> 8, jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = width >> 8, jpeg[i + 8] = width & 0xFF;
      return jpeg;
    }
  }
  throw std::runtime_error("the sample JPEG has no frame header");
}

inline testpictures::IconImage BitmapEntry(int size) {
  return testpictures::BitmapIconImage(testpictures::Quadrants(size, size, 128));
}

// An icon with one bitmap entry whose BITMAPINFOHEADER claims width × height (the directory says 16).
inline Bytes IconBitmapClaiming(uint32_t width, uint32_t height) {
  testpictures::IconImage image = BitmapEntry(16);
  SetLe32(image.bytes, 4, width);
  SetLe32(image.bytes, 8, height * 2);  // icon bitmaps count the mask's rows too
  return testpictures::AssembleIcon({image});
}

// An icon with one PNG entry whose IHDR claims width × height.
inline Bytes IconPngClaiming(uint32_t width, uint32_t height) {
  return testpictures::AssembleIcon({{PngClaiming(width, height), 0, 0, 32}});
}

// A 16 × 16 bitmap icon with its directory entry changed by `edit` (the entry starts at byte 6:
// width, height, colours, reserved, planes (2), bit count (2), bytes (4), offset (4)).
inline Bytes IconWithEntry(const std::function<void(Bytes&)>& edit) {
  Bytes icon = testpictures::AssembleIcon({BitmapEntry(16)});
  edit(icon);
  return icon;
}

struct Case {
  const char* name;
  Slot slot;
  // Makes what stands at `path` (the slot's file name in the program's folder).
  std::function<void(const std::string& path)> make;
  // The decoder makes a picture of it after all (a valid file, or one it pads): the slot's quad then
  // shows that picture, not the white of a missing file.
  bool decodes = false;
};

inline std::function<void(const std::string&)> File(std::function<Bytes()> bytes) {
  return [bytes](const std::string& path) {
    const Bytes content = bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  };
}

inline std::vector<Case> Cases() {
  using S = Slot;
  return {
      // Cut short, empty, noise.
      {"TruncatedJpeg", S::Background, File([] { return Truncated(Sample(S::Background), 20000); })},
      {"TruncatedPng", S::Tree, File([] { return Truncated(Sample(S::Tree), 20000); })},
      {"PngSignatureOnly", S::Tree, File([] { return Truncated(Sample(S::Tree), 8); })},
      {"TruncatedIcon", S::Icon, File([] { return Truncated(Sample(S::Icon), 50000); })},
      {"EmptyJpeg", S::Background, File([] { return Bytes{}; })},
      {"EmptyPng", S::Tree, File([] { return Bytes{}; })},
      {"EmptyIcon", S::Icon, File([] { return Bytes{}; })},
      {"RandomBytesJpeg", S::Background, File([] { return RandomBytes(1, 4096); })},
      {"RandomBytesPng", S::Tree, File([] { return RandomBytes(2, 4096); })},
      {"RandomBytesIcon", S::Icon, File([] { return RandomBytes(3, 4096); })},
      // A valid picture under the wrong extension: the decoder goes by the name.
      {"PngNamedJpg", S::Background, File([] { return Sample(S::Tree); })},
      {"JpegNamedPng", S::Tree, File([] { return Sample(S::Background); })},
      {"PngNamedIco", S::Icon, File([] { return Sample(S::Tree); })},
      {"GifHeaderOf65535SquareNamedPng", S::Tree, File([] { return GifClaiming(65535, 65535); })},
      {"BmpHeaderOf100000SquareNamedJpg", S::Background, File([] { return BmpClaiming(100000, 100000); })},
      // Declared sizes: far beyond the cap, one side beyond it, and a 64-Mpixel picture at the cap
      // (allowed: the PNG decoder takes its pixels and, with the end marker there, keeps the rows the
      // data does not fill blank).
      {"Png100000Square", S::Tree, File([] { return PngClaiming(100000, 100000); })},
      {"Png65535By1", S::Tree, File([] { return PngClaiming(65535, 1); })},
      {"PngAtTheSizeCap", S::Tree, File([] { return PngClaiming(8192, 8192); }), true},
      {"Jpeg65535Square", S::Background, File([] { return JpegClaiming(65535, 65535); })},
      {"Jpeg65535By1", S::Background, File([] { return JpegClaiming(65535, 1); })},
      {"IconBitmap100000Square", S::Icon, File([] { return IconBitmapClaiming(100000, 100000); })},
      {"IconBitmap65535By1", S::Icon, File([] { return IconBitmapClaiming(65535, 1); })},
      {"IconPng100000Square", S::Icon, File([] { return IconPngClaiming(100000, 100000); })},
      // Icon directories.
      {"IconWithoutEntries", S::Icon, File([] { return Bytes{0, 0, 1, 0, 0, 0}; })},
      {"IconDirectoryOf65535Entries", S::Icon,
       File([] { return IconWithEntry([](Bytes& b) { b[4] = b[5] = 0xFF; }); })},
      {"IconEntryPastTheEnd", S::Icon,
       File([] { return IconWithEntry([](Bytes& b) { SetLe32(b, 18, static_cast<uint32_t>(b.size())); }); })},
      {"IconEntryOffsetNearFourGiB", S::Icon,
       File([] { return IconWithEntry([](Bytes& b) { SetLe32(b, 18, 0xFFFFFFF0u); }); })},
      {"IconEntryLongerThanTheFile", S::Icon,
       File([] { return IconWithEntry([](Bytes& b) { SetLe32(b, 14, 0xFFFFFFFFu); }); })},
      {"IconEntryOfZeroBytes", S::Icon,
       File([] { return IconWithEntry([](Bytes& b) { SetLe32(b, 14, 0); }); })},
      // A 0 in the directory's width and height means 256: here over a 16 × 16 bitmap, and over a real
      // 256 × 256 PNG (valid: the icons show it).
      {"IconZeroSizeMeans256OverA16Bitmap", S::Icon,
       File([] { return IconWithEntry([](Bytes& b) { b[6] = b[7] = 0; }); })},
      {"IconZeroSizeMeans256OverA256Png", S::Icon, File([] {
         return testpictures::AssembleIcon(
             {testpictures::PngIconImage(testpictures::Quadrants(256, 256, 128))});  // written as 0, 0
       }),
       true},
      // Not a readable regular file.
      {"DirectoryNamedPng", S::Tree, [](const std::string& path) { mkdir(path.c_str(), 0755); }},
      // Opening a FIFO without a writer would wait forever; the program opens without blocking and
      // refuses what is not a regular file.
      {"FifoNamedJpg", S::Background, [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
      // Tests run as root, which reads a chmod 000 file all the same; reading the program's own memory
      // at address 0 through /proc/self/mem fails (EIO) for anyone, and the file is regular.
      {"UnreadableIcon", S::Icon,
       [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); }},
      {"SymlinkLoop", S::Tree,
       [](const std::string& path) {
         const std::string other = path.substr(0, path.rfind('/') + 1) + "loop.png";
         std::filesystem::create_symlink(other, path);
         std::filesystem::create_symlink(path, other);
       }},
  };
}

}  // namespace hostile
