#pragma once

// How windows take the roles the desktop gives them: the click-through overlay and the popover
// placed against the panel bar. One strategy per display backend, chosen once at start.

#include <memory>

#include <gtk/gtk.h>

#include "shell/gtk/app/backend_choice.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

class Windowing {
 public:
  virtual ~Windowing() = default;
  // Turns a window that is not on screen into a layer above every other window that never takes
  // focus. An error says why this session cannot have a click-through overlay; the window then
  // stays off screen.
  virtual Result<void> make_overlay(GtkWindow* window) = 0;
  // Puts a popover at its place; `scale` is the window's, placement in physical pixels.
  virtual void place(GtkWindow* window, const Placement& placement, int scale) = 0;
};

// Chosen by the application once the display is open; ordinary top-level windows until then.
void use_windowing(const BackendChoice& choice);
Windowing& windowing();

// Ordinary top-level windows with X11 hints; on Wayland without layer-shell the hints do nothing.
std::unique_ptr<Windowing> make_toplevel_windowing();
// Layer surfaces of wlr-layer-shell: the overlay and popovers on the overlay layer, popovers over a
// catcher of clicks outside them on the top one.
std::unique_ptr<Windowing> make_layer_shell_windowing();
// Wraps `inner`: the overlay's X window changes its shape with each frame, for a compositor that
// takes an XWayland window's input shape again only then (frame_reshaping_windowing.cpp).
std::unique_ptr<Windowing> with_frame_reshaping(std::unique_ptr<Windowing> inner);
// Wraps `inner`: the overlay is refused with `why`.
std::unique_ptr<Windowing> without_overlay(std::unique_ptr<Windowing> inner, std::string why);

}  // namespace vantorel::shell::gtk
