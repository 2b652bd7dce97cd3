// The framebuffer rank every context backend shares: a screen's configurations as plain values and the one
// rule that orders them closest to the program's request first. Pure: a backend only translates its native
// configurations into these values (glx/).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace platform {

// Not TrueColor or None: Xlib defines those as macros.
enum class VisualClass { NoVisual, TrueColour, DirectColour, Other };
enum class ConfigCaveat { NoCaveat, Slow, NonConformant };

// One framebuffer configuration as the server describes it. Sizes in bits; `samples` is 0 without a
// multisample buffer.
struct FramebufferConfig {
  int id = 0;           // the server's configuration id, for messages and tests
  int visualId = 0;     // 0: no X visual, so no window can show it
  int visualDepth = 0;  // the visual's depth (32 for an ARGB visual)
  VisualClass visualClass = VisualClass::NoVisual;
  bool window = false;  // renders into X windows
  bool rgba = false;    // an RGBA (not colour-index, not floating-point) configuration
  bool doubleBuffer = false;
  bool stereo = false;
  ConfigCaveat caveat = ConfigCaveat::NoCaveat;
  int red = 0, green = 0, blue = 0, alpha = 0;
  int depth = 0, stencil = 0, auxBuffers = 0, samples = 0;
  int accumRed = 0, accumGreen = 0, accumBlue = 0, accumAlpha = 0;
  friend bool operator==(const FramebufferConfig&, const FramebufferConfig&) = default;
};

// Whether a configuration can be used at all: window-capable RGBA with a visual, TrueColor,
// double-buffered, not stereo, no non-conformant caveat, a depth buffer.
bool IsUsableFramebufferConfig(const FramebufferConfig& config);

// The indices of every usable configuration, closest to the request first (the rest: what to try next).
// In this order: no slow caveat; red, green and blue of at least 8 bits (sizes are minimums, as for
// GLX's choosers); no alpha (a compositing window manager would blend an ARGB window with what lies
// behind it); colour nearest 8/8/8; depth 24, then the nearest larger, then smaller; fewest extra
// buffers, then samples, then extra bits; the server's order. The exact request wins wherever it exists.
std::vector<std::size_t> RankFramebufferConfigs(std::span<const FramebufferConfig> configs);

// What a context was made with, for -v: the configuration, how many were tried (1: the closest), how
// many the screen lists.
struct ChosenFramebuffer {
  FramebufferConfig config;
  std::size_t tried = 0;
  std::size_t offered = 0;
};

}  // namespace platform
