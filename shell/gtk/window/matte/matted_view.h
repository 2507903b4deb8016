#pragma once

// Draws a transparent page whose content moves without leaving copies of it behind. Unaccelerated,
// the engine keeps the view's pixels in a store of its own and blends each update into it over
// what is there, so a transparent pixel never erases an earlier drawing. A matted page therefore
// has no transparent pixel: the window is cut into bands across, each drawn twice in the view, over
// black and just below that over white, and the window's pixels (colour and transparency) are
// worked out from each pixel over black and its twin over white. The two drawings of a band lie
// next to each other so that the engine, which redraws the box around all that changed in a frame,
// redraws little more than what changed. Where the engine's store can be tapped, the same window is
// drawn from the tap's pixels (shell/gtk/window/matte/store_tap.h); where the engine draws such a
// page soundly, plainly (shell/gtk/window/matte/content_drawing.h).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>

#include "shell/gtk/window/matte/content_drawing.h"

namespace vantorel::shell::gtk {

class MattedView {
 public:
  // A band's height, logical pixels. Taller bands mean fewer copies to restyle on each change;
  // shorter ones less to repaint between a change and its twin. 200 drew the pointer with the least
  // work and delay, measured against 100, 300 and 400.
  static constexpr int kBand = 200;

  // Puts `view` into `window` in a layout that gives it two bands for each band of the window's
  // height, gives its page the copies of its body that draw them through `manager`, and draws the
  // window from them; tapped or drawn plainly, the view covers the window as it is. The window's visual must
  // have an alpha channel. Where the screen is not composited, the window is cut to what it draws,
  // as its transparent pixels would show black.
  static GtkWidget* install(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* manager,
                            ContentDrawing drawing);

  // One row of the window's pixels, premultiplied ARGB, from the same row over black and over
  // white. A pixel that is not opaque in either was not drawn by the page yet: it stays clear.
  static void combine(const std::uint32_t* over_black, const std::uint32_t* over_white, std::uint32_t* out, int width);

  // The rows of the window (`width` × `height`) that show what `changed` covers of the view, band
  // by band. The caller destroys the region.
  static cairo_region_t* window_rows(const cairo_region_t* changed, int width, int height);

  // What to draw of the window (`width` × `height`) for a draw clipped as `cr` is: the clip's
  // rectangles, or their bounding box where they are many. The caller destroys the region.
  static cairo_region_t* parts_to_draw(cairo_t* cr, int width, int height);

 private:
  // The style sheet and the script that lay the page out in bands.
  static void add_bands(WebKitUserContentManager* manager);
};

}  // namespace vantorel::shell::gtk
