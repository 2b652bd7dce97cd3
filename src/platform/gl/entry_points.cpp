// Filling a table of function pointers by name: see entry_points.h.
#include "platform/gl/entry_points.h"

#include <cstring>

namespace platform::gl {
namespace {

// Whether the space-separated `extensions` list names `name`.
bool HasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr || name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
    // A match must be bounded by spaces or the ends of the list, or a longer extension name that
    // contains this one would count as it.
    const bool startsWord = at == extensions || at[-1] == ' ';
    const bool endsWord = at[length] == ' ' || at[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

bool Offers(const ContextOffer& offer, const Requirement& need) {
  // Versions compare by major number first, so 3.0 meets a need of 2.1 although its minor is
  // lower. Extension names left null never match.
  return offer.major > need.major || (offer.major == need.major && offer.minor >= need.minor) ||
         HasExtension(offer.extensions, need.extension) ||
         HasExtension(offer.extensions, need.secondExtension);
}

std::vector<const char*> FillEntryPoints(std::span<const EntryPoint> entries, void* (*lookup)(const char*),
                                         const std::optional<ContextOffer>& offer) {
  std::vector<const char*> missing;
  for (const EntryPoint& entry : entries) {
    const Requirement& need = entry.requirement;
    // The core name: the version, or the second extension (the first offers its own name).
    const bool coreOffered =
        !offer || Offers(*offer, {need.major, need.minor, nullptr, nullptr, need.secondExtension});
    void* pointer = coreOffered ? lookup(entry.name) : nullptr;
    if (pointer == nullptr && offer && HasExtension(offer->extensions, need.extension)) {
      pointer = lookup(need.extensionEntryPoint);
    }
    *entry.slot = pointer;
    // On a 1.4 context without framebuffer objects, glGenerateMipmap stays null but is not
    // reported, since its other way asks only for 1.4.
    const bool doneOtherwise = offer && entry.otherWay && Offers(*offer, *entry.otherWay);
    if (pointer == nullptr && !doneOtherwise) missing.push_back(entry.name);
  }
  if (!missing.empty()) {
    // One missing name empties all slots, those already found included.
    for (const EntryPoint& entry : entries) *entry.slot = nullptr;
  }
  // The result holds the entries' own name pointers, not copies, so the names must outlive it.
  return missing;
}

std::string NameList(const std::vector<const char*>& names) {
  std::string list;
  for (const char* name : names) {
    list += list.empty() ? "" : ", ";
    list += name;
  }
  return list;
}

}  // namespace platform::gl
