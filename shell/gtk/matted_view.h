#pragma once

// Draws a transparent page whose content moves without leaving copies of it behind. Unaccelerated,
// the engine keeps the view's pixels in a store of its own and blends each update into it over
// what is there, so a transparent pixel never erases an earlier drawing. A matted page therefore
// has no transparent pixel: the view is twice the window's height, the page's body sits on black
// in the top half and is mirrored onto white in the bottom half, and the window's pixels (colour
// and transparency) are worked out from each pixel over black and its twin over white.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>

namespace vantorel::shell::gtk {

class MattedView {
 public:
  // Puts `view` into `window` in a layout that gives it twice the window's height, gives its page
  // the doubled body through `manager`, and draws the window from the two halves. The window's
  // visual must have an alpha channel. Where the screen is not composited, the window is cut to
  // what it draws, as its transparent pixels would show black.
  static GtkWidget* install(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* manager);

  // One row of the window's pixels, premultiplied ARGB, from the same row over black and over
  // white. A pixel that is not opaque in either was not drawn by the page yet: it stays clear.
  static void combine(const std::uint32_t* over_black, const std::uint32_t* over_white, std::uint32_t* out,
                      int width);

  // What to draw of the top half (`width` × `height`) for a draw clipped as `cr` is: what was
  // redrawn there, and the mirror image of what was redrawn in the bottom half, rectangle by
  // rectangle. The caller destroys the region.
  static cairo_region_t* parts_to_draw(cairo_t* cr, int width, int height);
};

}  // namespace vantorel::shell::gtk
