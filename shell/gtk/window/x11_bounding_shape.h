#pragma once

// Cuts a window's X11 window to a region, where no compositor blends a transparent window with what
// lies beneath it and its transparent pixels would show black. Set on the X window itself, out of
// GDK's sight: GDK clips its own drawing to a shape it is given, so a window cut to what it has
// drawn would never draw more. Does nothing for a window of any other windowing system.

#include <cairo.h>
#include <gtk/gtk.h>

namespace vantorel::shell::gtk {

// `region` in logical window coordinates; null takes the cut away. A window not yet realized is
// left alone: its X window does not exist.
void set_x11_bounding_shape(GtkWidget* window, const cairo_region_t* region);

}  // namespace vantorel::shell::gtk
