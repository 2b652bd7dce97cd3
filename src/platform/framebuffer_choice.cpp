// The framebuffer rank: see framebuffer_choice.h.
#include "platform/framebuffer_choice.h"

#include <algorithm>
#include <tuple>

namespace platform {
namespace {

// The request: colour and depth sizes. Everything else is asked for as absent.
constexpr int kColourBits = 8;
constexpr int kDepthBits = 24;

int Square(int value) {
  return value * value;
}

// The depth buffer's place in the order: 24 first, then larger ones from the nearest, then smaller
// ones from the nearest.
std::tuple<int, int> DepthRank(int depth) {
  if (depth == kDepthBits) return {0, 0};
  if (depth > kDepthBits) return {1, depth - kDepthBits};
  return {2, kDepthBits - depth};
}

// Smaller is better, compared member by member.
auto Rank(const FramebufferConfig& c) {
  const bool enoughColour = c.red >= kColourBits && c.green >= kColourBits && c.blue >= kColourBits;
  const int colourDistance =
      Square(c.red - kColourBits) + Square(c.green - kColourBits) + Square(c.blue - kColourBits);
  const int accumBits = c.accumRed + c.accumGreen + c.accumBlue + c.accumAlpha;
  const int extraBuffers = (c.stencil > 0) + (c.auxBuffers > 0) + (c.samples > 0) + (accumBits > 0);
  const int extraBits = c.stencil + c.auxBuffers + c.samples + accumBits;
  // Among extras, multisampling goes last: it changes what is drawn, the others only cost memory.
  return std::tuple(c.caveat == ConfigCaveat::Slow, !enoughColour, c.alpha > 0, colourDistance,
                    DepthRank(c.depth), extraBuffers, c.samples, extraBits);
}

}  // namespace

bool IsUsableFramebufferConfig(const FramebufferConfig& c) {
  return c.window && c.rgba && c.visualId != 0 && c.visualClass == VisualClass::TrueColour &&
         c.doubleBuffer && !c.stereo && c.caveat != ConfigCaveat::NonConformant && c.depth > 0;
}

std::vector<std::size_t> RankFramebufferConfigs(std::span<const FramebufferConfig> configs) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    if (IsUsableFramebufferConfig(configs[i])) order.push_back(i);
  }
  // Stable: equal ranks stay in the server's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return Rank(configs[a]) < Rank(configs[b]); });
  return order;
}

}  // namespace platform
