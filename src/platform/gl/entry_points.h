// Filling a table of function pointers by name, all or nothing: the one rule for the GL entry points
// and the GLX functions. A GL function's slot is filled only when the context offers it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::gl {

// What a context must offer before a function may be called, beyond the OpenGL 1.1 that every
// implementation has: a version (major, minor), or one of the named extensions.
struct Requirement {
  int major = 1;
  int minor = 1;
  const char* extension = nullptr;  // offers the function under its own name, tried when the version is lower
  const char* extensionEntryPoint = nullptr;  // that name ("glActiveTextureARB")
  const char* secondExtension = nullptr;      // also satisfies the core name
};

struct EntryPoint {
  const char* name;
  void** slot;
  Requirement requirement = {};
  // Offered instead, the program does the entry's work another way: the slot may then stay null.
  std::optional<Requirement> otherWay = std::nullopt;
};

// What the current context offers: its version and its extension string.
struct ContextOffer {
  int major = 0;
  int minor = 0;
  const char* extensions = nullptr;
};

// Fills every slot through `lookup`, each entry's requirement checked against `offer` (none: as for GLX);
// an entry whose other way is offered may stay null. Returns the missing names, every slot then cleared.
std::vector<const char*> FillEntryPoints(std::span<const EntryPoint> entries, void* (*lookup)(const char*),
                                         const std::optional<ContextOffer>& offer);

// Names as one comma-separated list, for messages.
std::string NameList(const std::vector<const char*>& names);

// Whether the context offers the version (major, minor) or any extension the requirement names.
bool Offers(const ContextOffer& offer, const Requirement& requirement);

}  // namespace platform::gl
