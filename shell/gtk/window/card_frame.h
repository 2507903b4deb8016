#pragma once

// Frames a page's card in its window: the view covers only the card, over an opaque background and
// clipped to its rounded corners, and the window draws the card's shadow in the room around it
// itself. Every draw of the window starts from clear pixels, so the shadow looks the same after any
// number of redraws, whatever the engine does with a page's half-transparent pixels.

#include <gtk/gtk.h>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

class CardFrame {
 public:
  // Lays `view` out in `window` (whose visual has an alpha channel) as `card` says and draws the
  // shadow around it. The view's own size request is left to the caller: the card's size.
  static void install(GtkWindow* window, GtkWidget* view, const FramedCard& card);

  // The window's pixels around the card (premultiplied ARGB, device pixels at `scale`): a soft
  // shadow that falls downwards and a tight one at the edge, both fading out within the room, and
  // clear within the card's rounded shape. The caller destroys the surface.
  static cairo_surface_t* shadow(int width, int height, const FramedCard& card, int scale);

  // Blurs `plane` (`width` × `height`, row after row) in place by three box passes that together
  // come close to a Gaussian of `sigma` pixels; what spreads past the edges is lost.
  static void blur(float* plane, int width, int height, double sigma);
};

}  // namespace vantorel::shell::gtk
