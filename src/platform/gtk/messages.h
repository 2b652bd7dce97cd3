// Messages in the user's language: the locale taken from the environment, the program's catalogue
// (po/, installed as share/locale/<language>/LC_MESSAGES/texscene.mo), and lines on standard error in
// the locale's character set. _() translates a message; N_() marks one that GLib translates itself.
#pragma once

#include <libintl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#define _(text) gettext(text)
#define N_(text) text

namespace platform {

inline constexpr char kTextDomain[] = "texscene";

// Sets the locale and binds the catalogue: the one beside the binary (an install's share/locale, a
// build tree's locale/), else the system's. Messages come back in UTF-8, whatever the locale.
void SetUpMessages();

// Writes `line` and a line break on standard error, converted from UTF-8 to the locale's character
// set (GLib's own messages are UTF-8 too): a Latin-1 or ASCII terminal gets no UTF-8 bytes. The
// conversion is ours: GLib's g_printerr stopped converting in 2.90.
void PrintLine(const std::string& line);
// The same with `verbatim` in the place of kVerbatim in `line`, written as its bytes are, unconverted
// (a file name as a shell word, to be pasted).
inline constexpr char kVerbatim[] = "\x1A";  // SUB: in no message
void PrintLine(const std::string& line, const std::string& verbatim);

// UTF-8 text in the locale's character set; a character the set lacks becomes "?", bytes that are not
// UTF-8 are taken as U+FFFD first.
std::string ToLocaleCharset(const std::string& utf8);

// A file name as a message shows it: in UTF-8 (GLib's display name: bytes that are not in the file
// names' encoding are replaced), ready for PrintLine.
std::string DisplayName(const std::string& fileName);

// printf into a string, for formats that are translated (and so not seen by the compiler).
template <class... Args>
std::string Format(const char* format, Args... args) {
  std::string text(std::max(std::snprintf(nullptr, 0, format, args...), 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace platform
