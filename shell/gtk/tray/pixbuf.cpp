#include "shell/gtk/tray/pixbuf.h"

#include "shell/gtk/tray/tray_image.h"

namespace vantorel::shell::gtk {

GdkPixbuf* new_pixbuf(const Image& image) {
  if (image.width <= 0 || image.height <= 0 || !image_problem(image).empty()) return nullptr;
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace vantorel::shell::gtk
