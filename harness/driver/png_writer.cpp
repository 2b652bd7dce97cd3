// Image::SavePng, through gdk-pixbuf's PNG writer.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "program_driver.h"

namespace driver {

void Image::SavePng(const std::string& path) const {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height * 3) {
    throw DriverError("cannot write " + path + ": the image is empty or malformed");
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                                               width * 3, nullptr, nullptr);
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw DriverError("cannot write " + path + ": " + message);
  }
}

}  // namespace driver
