// The framebuffer rank every context backend shares: a screen's configurations as plain values, and the
// one rule that orders them closest to the program's request first (double-buffered RGBA, 8 bits each
// for red, green and blue, no alpha, a 24-bit depth buffer, no stencil, aux, multisample or accumulation
// buffers). Pure: a backend only translates its native configurations into these values (glx/).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace platform {

enum class VisualClass { kNone, kTrueColor, kDirectColor, kOther };
enum class ConfigCaveat { kNone, kSlow, kNonConformant };

// One framebuffer configuration as the server describes it. Sizes in bits; `samples` is 0 without a
// multisample buffer.
struct FramebufferConfig {
  int id = 0;           // the server's configuration id, for messages and tests
  int visualId = 0;     // 0: no X visual, so no window can show it
  int visualDepth = 0;  // the visual's depth (32 for an ARGB visual)
  VisualClass visualClass = VisualClass::kNone;
  bool window = false;  // renders into X windows
  bool rgba = false;    // an RGBA (not colour-index, not floating-point) configuration
  bool doubleBuffer = false;
  bool stereo = false;
  ConfigCaveat caveat = ConfigCaveat::kNone;
  int red = 0, green = 0, blue = 0, alpha = 0;
  int depth = 0, stencil = 0, auxBuffers = 0, samples = 0;
  int accumRed = 0, accumGreen = 0, accumBlue = 0, accumAlpha = 0;
  friend bool operator==(const FramebufferConfig&, const FramebufferConfig&) = default;
};

// Whether a configuration can be used at all: window-capable RGBA with a visual, TrueColor,
// double-buffered, not stereo, no non-conformant caveat, a depth buffer.
bool IsUsableFramebufferConfig(const FramebufferConfig& config);

// The indices of every usable configuration, closest to the request first; the rest are what to try
// next when a window or a context cannot be made with the first. In this order of importance: no slow
// caveat; red, green and blue of at least 8 bits each (sizes are minimums, as GLX's own choosers read
// them); no alpha channel (a compositing window manager would blend an ARGB window with what lies behind
// it); colour nearest 8/8/8; depth 24, then the nearest larger, then the nearest smaller; fewest extra
// buffers (stencil, aux, multisample, accumulation), then fewest samples, then fewest extra bits; the
// server's order last. The exact request therefore wins wherever a screen offers it.
std::vector<std::size_t> RankFramebufferConfigs(std::span<const FramebufferConfig> configs);

// The closest configuration: RankFramebufferConfigs' first, nullopt when none is usable.
inline std::optional<std::size_t> ChooseFramebufferConfig(std::span<const FramebufferConfig> configs) {
  const std::vector<std::size_t> order = RankFramebufferConfigs(configs);
  return order.empty() ? std::nullopt : std::optional(order.front());
}

// What a context was made with, for -v: the configuration, how many were tried in rank order until one
// worked (1: the closest), and how many the screen lists in all. All zero before a context is made.
struct ChosenFramebuffer {
  FramebufferConfig config;
  std::size_t tried = 0;
  std::size_t offered = 0;
};

}  // namespace platform
