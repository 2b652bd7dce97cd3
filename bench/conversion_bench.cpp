// Throughput of the conversion from decoded pixels to the raw image (formats/pixel_conversion.h),
// beside memcpy of the same number of bytes. Bytes counted: the raw image's (4 per pixel out), so that
// MB/s compares directly with memcpy moving that many bytes from one buffer to another.
//
//   BM_{RgbaToBgra,RgbToBgrx}/SIDE         into a buffer that exists already (ConvertPixelsInto)
//   BM_Memcpy/SIDE                         memcpy into a buffer that exists already
//   BM_New{RgbaToBgra,RgbToBgrx}/SIDE      ConvertPixels as the program calls it: a new buffer each time
//   BM_NewMemcpy/SIDE                      memcpy into a new buffer of the same kind (std::vector)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/pixel_conversion.h"

using namespace formats;  // the code under test

namespace {

// A picture of `side` × `side` pixels as gdk-pixbuf hands it over (rows 4-byte aligned).
struct Picture {
  std::vector<uint8_t> bytes;
  SourcePixels source;
};

Picture MakePicture(uint32_t side, bool alpha) {
  Picture picture;
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t rowstride = (side * channels + 3) / 4 * 4;
  picture.bytes.resize(rowstride * side);
  uint32_t state = 12345;
  for (uint8_t& byte : picture.bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  picture.source = {picture.bytes.data(), picture.bytes.size(), rowstride, side, side, alpha};
  return picture;
}

void Convert(benchmark::State& state, bool alpha) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const Picture picture = MakePicture(side, alpha);
  std::vector<uint8_t> out(std::size_t{side} * side * 4);
  const PixelLayout layout = alpha ? PixelLayout::Bgra32 : PixelLayout::Bgrx32;
  for (auto _ : state) {
    ConvertPixelsInto(picture.source, layout, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * side * side * 4);
}

void ConvertNew(benchmark::State& state, bool alpha) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const Picture picture = MakePicture(side, alpha);
  const PixelLayout layout = alpha ? PixelLayout::Bgra32 : PixelLayout::Bgrx32;
  for (auto _ : state) {
    ConvertedPixels converted = ConvertPixels(picture.source, layout);
    benchmark::DoNotOptimize(converted.data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * side * side * 4);
}

void BM_RgbaToBgra(benchmark::State& state) { Convert(state, true); }
void BM_RgbToBgrx(benchmark::State& state) { Convert(state, false); }
void BM_NewRgbaToBgra(benchmark::State& state) { ConvertNew(state, true); }
void BM_NewRgbToBgrx(benchmark::State& state) { ConvertNew(state, false); }

void BM_Memcpy(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(state.range(0));
  std::vector<uint8_t> from(side * side * 4, 1);
  std::vector<uint8_t> to(side * side * 4, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * side * side * 4);
}

void BM_NewMemcpy(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(state.range(0));
  std::vector<uint8_t> from(side * side * 4, 1);
  for (auto _ : state) {
    std::vector<uint8_t> to(from.size());
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * side * side * 4);
}

// 256: the sample tree (256 KiB, in the caches); 1024 and 2048: 4 and 16 MiB, out of them.
BENCHMARK(BM_RgbaToBgra)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_RgbToBgrx)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_Memcpy)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_NewRgbaToBgra)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_NewRgbToBgrx)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_NewMemcpy)->Arg(256)->Arg(1024)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
