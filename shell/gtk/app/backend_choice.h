#pragma once

// Which display backend the application runs on, decided from what the session offers before the
// toolkit opens a display. Plain C++: the probing lives in display_open.cpp.

#include <optional>
#include <string>

#include "base/result.h"

namespace vantorel::shell::gtk {

enum class Backend { X11, Wayland };

// What the session offers.
struct DisplayOffer {
  std::optional<std::string> forced;           // GDK_BACKEND, when set
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY, when set
  bool wayland_opens = false;
  bool layer_shell = false;                // the Wayland compositor offers zwlr_layer_shell_v1
  std::optional<std::string> x11_display;  // DISPLAY, when set
  bool x11_opens = false;
  // GNOME Shell's version ("43.9"), read only in a session whose Wayland compositor offers no
  // layer-shell and XWayland; unset where it could not be read.
  std::optional<std::string> gnome_shell_version;
};

struct BackendChoice {
  Backend backend = Backend::X11;
  // Windows are layer surfaces: the compositor stacks and anchors them.
  bool layer_shell = false;
  // Why no click-through overlay can be drawn in this session; empty when one can. Through XWayland
  // on a compositor with layer-shell, an empty X input shape does not reach the compositor, so
  // Wayland windows beneath would lose clicks.
  std::string overlay_refusal;
  // Through XWayland on a compositor that forgets an X window's input shape whenever the window
  // shows a new frame, and takes it again only when the window's shape has changed (mutter before
  // 44.2): the overlay keeps its empty input shape only by changing its shape with each frame.
  bool reshape_overlay_each_frame = false;
  // Why a GDK_BACKEND the user set is not the backend taken; empty when it is (or none is set).
  std::string note;
};

// Natively on Wayland where the compositor offers layer-shell, else X11 (XWayland) where it opens,
// else plain Wayland. A forced backend is taken when it opens and is no worse than the automatic
// choice; it never makes the start fail while another backend works. The error says what is missing.
Result<BackendChoice> choose_backend(const DisplayOffer& offer);

// The value for gdk_set_allowed_backends and GDK_BACKEND.
const char* backend_name(Backend backend);

}  // namespace vantorel::shell::gtk
