// Test and tool support: framebuffer configurations as the text tables of tests/data/glx_configs/,
// one configuration a line, written by tools/glx_configs and read by the framebuffer-choice tests.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/framebuffer_choice.h"

// The closest configuration: RankFramebufferConfigs' first, nullopt when none is usable.
inline std::optional<std::size_t> ChooseFramebufferConfig(
    std::span<const platform::FramebufferConfig> configs) {
  const std::vector<std::size_t> order = platform::RankFramebufferConfigs(configs);
  return order.empty() ? std::nullopt : std::optional(order.front());
}

inline const char* FramebufferConfigHeader() {
  return "# id visual depth class window rgba double stereo caveat red green blue alpha depth stencil aux "
         "samples accum-red accum-green accum-blue accum-alpha";
}

// One line describing a configuration, in the header's column order.
inline std::string DescribeFramebufferConfig(const platform::FramebufferConfig& c) {
  using platform::ConfigCaveat;
  using platform::VisualClass;
  const char* visualClass = c.visualClass == VisualClass::TrueColour     ? "TrueColor"
                            : c.visualClass == VisualClass::DirectColour ? "DirectColor"
                            : c.visualClass == VisualClass::NoVisual     ? "none"
                                                                         : "other";
  const char* caveat = c.caveat == ConfigCaveat::Slow            ? "slow"
                       : c.caveat == ConfigCaveat::NonConformant ? "nonconformant"
                                                                 : "none";
  char line[256];
  std::snprintf(line, sizeof line, "0x%03x 0x%03x %d %s %d %d %d %d %s %d %d %d %d %d %d %d %d %d %d %d %d",
                c.id, c.visualId, c.visualDepth, visualClass, c.window, c.rgba, c.doubleBuffer, c.stereo,
                caveat, c.red, c.green, c.blue, c.alpha, c.depth, c.stencil, c.auxBuffers, c.samples,
                c.accumRed, c.accumGreen, c.accumBlue, c.accumAlpha);
  return line;
}

// The whole list as a table: the header line, then one line a configuration.
inline std::string FramebufferConfigTable(const std::vector<platform::FramebufferConfig>& configs) {
  std::string table = FramebufferConfigHeader();
  table += '\n';
  for (const platform::FramebufferConfig& config : configs) table += DescribeFramebufferConfig(config) + '\n';
  return table;
}
