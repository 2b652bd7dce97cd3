// Window icons from the bytes of an .ico file: every image in the file is decoded (PNG entries too,
// which gdk-pixbuf's own icon decoder skips) and offered to the window manager, which picks a size, as
// the default of every window the program opens.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "formats/icon_file.h"
#include "platform/gtk/application.h"
#include "platform/picture/picture.h"
#include "platform/picture/pixbuf_decoder.h"

namespace {

// Decodes every image of the icon and hands the list to `apply`, which takes references of its own.
template <class Apply>
void WithIconImages(const unsigned char* data, std::size_t size, Apply apply) {
  formats::IconDirectory directory;
  try {
    directory = formats::ParseIconDirectory(data, size);
  } catch (const formats::IconFormatError& error) {
    throw platform::PictureError(std::string("window icon: ") + error.what());
  }
  std::vector<platform::PixbufPtr> images;
  images.reserve(directory.entries.size());
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    images.push_back(platform::DecodeIconEntry(data, size, directory.entries[i],
                                               "window icon, image " + std::to_string(i + 1)));
  }
  GList* list = nullptr;
  for (auto it = images.rbegin(); it != images.rend(); ++it) list = g_list_prepend(list, it->get());
  // GTK takes its own references; ours go with `images`.
  apply(list);
  g_list_free(list);
}

}  // namespace

void platform::GuiApplication::SetDefaultIconFromIcoData(const unsigned char* data, std::size_t size) {
  WithIconImages(data, size, [](GList* list) { gtk_window_set_default_icon_list(list); });
}
