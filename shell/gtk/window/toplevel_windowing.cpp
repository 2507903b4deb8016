#include "shell/gtk/window/windowing.h"

namespace vantorel::shell::gtk {

namespace {

class ToplevelWindowing final : public Windowing {
 public:
  Result<void> make_overlay(GtkWindow* window) override {
    GtkWidget* widget = GTK_WIDGET(window);
    gtk_widget_realize(widget);
    // Out of the window manager's hands: no frame, no focus, no place in window cycling.
    gdk_window_set_override_redirect(gtk_widget_get_window(widget), TRUE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    return {};
  }

  void place(GtkWindow* window, const Placement& placement, int scale) override {
    gtk_window_move(window, static_cast<int>(placement.corner.x) / scale, static_cast<int>(placement.corner.y) / scale);
  }
};

}  // namespace

std::unique_ptr<Windowing> make_toplevel_windowing() { return std::make_unique<ToplevelWindowing>(); }

}  // namespace vantorel::shell::gtk
