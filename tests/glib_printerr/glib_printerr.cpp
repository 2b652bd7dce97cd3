// g_printerr as GLib 2.90 has it, for what GLib 2.74's cannot show: the text written as it is, in UTF-8,
// whatever the locale's character set (older GLib converted it). command_line_test preloads it into
// the program, so that a line the program leaves to GLib to convert comes out in UTF-8 on any release.
#include <cstdarg>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) void g_printerr(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fflush(stderr);
}
