// The locale, the message catalogue and the lines on standard error.
#include "platform/gtk/messages.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <system_error>

namespace platform {

void SetUpMessages() {
  std::setlocale(LC_ALL, "");
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path binary = fs::read_symlink("/proc/self/exe", error);
  // Relative to the binary's folder, so that the path of the build tree is not built into the binary.
  for (const char* relative : {TEXSCENE_INSTALLED_LOCALE, "locale"}) {
    const fs::path folder = (binary.parent_path() / relative).lexically_normal();
    std::error_code unreadable;
    if (!error && fs::is_directory(folder, unreadable)) {
      bindtextdomain(kTextDomain, folder.c_str());
      break;
    }
  }
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  textdomain(kTextDomain);
}

std::string ToLocaleCharset(const std::string& utf8) {
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  const char* charset = nullptr;
  std::string result;
  if (g_get_charset(&charset)) {
    result = valid;
  } else {
    gchar* converted = g_convert_with_fallback(valid, -1, charset, "UTF-8", "?", nullptr, nullptr, nullptr);
    // NOTE: only a character set iconv does not know fails here; the ASCII part of the text is the best
    // that can be written then.
    if (converted == nullptr) {
      for (const char* c = valid; *c != '\0'; ++c) result += (*c & 0x80) != 0 ? '?' : *c;
    } else {
      result = converted;
    }
    g_free(converted);
  }
  g_free(valid);
  return result;
}

std::string DisplayName(const std::string& fileName) {
  gchar* name = g_filename_display_name(fileName.c_str());
  std::string result = name;
  g_free(name);
  return result;
}

namespace {

// Unbuffered, as standard error is: written whole, or given up when the descriptor fails.
void WriteToStandardError(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t written = write(STDERR_FILENO, bytes.data() + at, bytes.size() - at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    at += static_cast<std::size_t>(written);
  }
}

}  // namespace

void PrintLine(const std::string& line) {
  WriteToStandardError(ToLocaleCharset(line) + "\n");
}

void PrintLine(const std::string& line, const std::string& verbatim) {
  std::string bytes = ToLocaleCharset(line);
  // The marker is ASCII, the same in every character set iconv converts to; the last one, as a file
  // name before it in the line could hold one too.
  if (const std::size_t at = bytes.rfind(kVerbatim); at != std::string::npos)
    bytes.replace(at, sizeof kVerbatim - 1, verbatim);
  WriteToStandardError(bytes + "\n");
}

}  // namespace platform
