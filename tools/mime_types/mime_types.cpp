// mime_types: prints, one a line, the MIME types of the pictures the installed gdk-pixbuf decodes for
// texscene (the program's own choice of formats, platform/picture), for the desktop entry's MimeType=
// and the metainfo's media types. Run at build time on the system the program is built for.
#include <cstdio>

#include "platform/picture/picture.h"

int main() {
  for (const std::string& type : platform::DecodableMimeTypes()) std::printf("%s\n", type.c_str());
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
