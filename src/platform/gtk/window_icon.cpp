// The form's window icon from the bytes of an .ico file: every image in the file is decoded (PNG entries
// too, which gdk-pixbuf's own icon decoder skips) and offered to the window manager, which picks a size.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "formats/icon_file.h"
#include "platform/gtk/controls.h"
#include "platform/gtk/gtk_widget.h"
#include "platform/picture/picture_limits.h"
#include "platform/picture/pixbuf_decoder.h"

void TForm::SetIconFromIcoData(const unsigned char* data, std::size_t size) {
  formats::IconDirectory directory;
  try {
    directory = formats::ParseIconDirectory(data, size);
  } catch (const formats::IconFormatError& error) {
    throw platform::PictureError(std::string("window icon: ") + error.what());
  }
  std::vector<platform::PixbufPtr> images;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    images.push_back(platform::DecodeIconEntry(data, size, directory.entries[i],
                                               "window icon, image " + std::to_string(i + 1)));
  }
  GList* list = nullptr;
  for (auto it = images.rbegin(); it != images.rend(); ++it) list = g_list_prepend(list, it->get());
  // The window takes its own references; ours go with `images`.
  gtk_window_set_icon_list(GTK_WINDOW(platform::Gtk(Handle())), list);
  g_list_free(list);
}
