// Framebuffer configurations as the text tables of tests/data/glx_configs/, one configuration a line:
// the writer tools/glx_configs prints them with, and the reader the framebuffer-choice tests load them
// with. Header-only; needs the program's framebuffer choice (platform/framebuffer_choice.h).
#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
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

// Reads a table (see FramebufferConfigHeader) from `in`, named `name` in errors: one configuration a
// line, '#' lines skipped. Throws std::runtime_error for a line it cannot read, and for one that does not
// read back as DescribeFramebufferConfig writes it.
inline std::vector<platform::FramebufferConfig> ReadFramebufferConfigTable(std::istream& file,
                                                                           const std::string& name) {
  using platform::ConfigCaveat;
  using platform::VisualClass;
  std::vector<platform::FramebufferConfig> configs;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    platform::FramebufferConfig c;
    std::string id, visual, visualClass, caveat;
    int window = 0, rgba = 0, doubleBuffer = 0, stereo = 0;
    in >> id >> visual >> c.visualDepth >> visualClass >> window >> rgba >> doubleBuffer >> stereo >>
        caveat >> c.red >> c.green >> c.blue >> c.alpha >> c.depth >> c.stencil >> c.auxBuffers >>
        c.samples >> c.accumRed >> c.accumGreen >> c.accumBlue >> c.accumAlpha;
    if (!in) throw std::runtime_error(name + ": cannot read the line " + line);
    c.id = std::stoi(id, nullptr, 16);
    c.visualId = std::stoi(visual, nullptr, 16);
    c.visualClass = visualClass == "TrueColor"     ? VisualClass::TrueColour
                    : visualClass == "DirectColor" ? VisualClass::DirectColour
                    : visualClass == "none"        ? VisualClass::NoVisual
                                                   : VisualClass::Other;
    c.window = window != 0;
    c.rgba = rgba != 0;
    c.doubleBuffer = doubleBuffer != 0;
    c.stereo = stereo != 0;
    c.caveat = caveat == "slow"            ? ConfigCaveat::Slow
               : caveat == "nonconformant" ? ConfigCaveat::NonConformant
                                           : ConfigCaveat::NoCaveat;
    if (DescribeFramebufferConfig(c) != line) {
      throw std::runtime_error(name + ": the table and the description differ: " + line + " reads back as " +
                               DescribeFramebufferConfig(c));
    }
    configs.push_back(c);
  }
  return configs;
}
