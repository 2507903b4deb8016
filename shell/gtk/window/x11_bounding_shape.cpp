#include "shell/gtk/window/x11_bounding_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <vector>

namespace vantorel::shell::gtk {

void set_x11_bounding_shape(GtkWidget* window, const cairo_region_t* region) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native)) return;
  Display* display = GDK_WINDOW_XDISPLAY(native);
  const Window id = GDK_WINDOW_XID(native);
  if (!region) {
    XShapeCombineMask(display, id, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int scale = gdk_window_get_scale_factor(native);
  std::vector<XRectangle> rectangles(static_cast<std::size_t>(cairo_region_num_rectangles(region)));
  for (int i = 0; i < static_cast<int>(rectangles.size()); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    rectangles[i] =
        XRectangle{static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                   static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)};
  }
  // A region's rectangles come sorted by band, as YXBanded promises the server.
  XShapeCombineRectangles(display, id, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                          ShapeSet, YXBanded);
}

}  // namespace vantorel::shell::gtk
