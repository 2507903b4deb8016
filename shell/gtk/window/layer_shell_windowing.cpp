#include <gtk-layer-shell/gtk-layer-shell.h>

#include "shell/gtk/window/layer_anchoring.h"
#include "shell/gtk/window/layer_cover.h"
#include "shell/gtk/window/monitors.h"
#include "shell/gtk/window/outside_click.h"
#include "shell/gtk/window/windowing.h"

namespace vantorel::shell::gtk {

namespace {

// The first version in which a layer surface can take the keyboard only when the user gives it.
constexpr guint kOnDemandKeyboardSince = 4;

GdkMonitor* gdk_monitor_of(const Rect& geometry) {
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (to_monitor(monitor).geometry == geometry) return monitor;
  }
  return nullptr;
}

// A layer surface is set up before the window is realized; one shown before as a top-level is
// taken off screen first.
void init_layer(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_widget_get_realized(widget)) {
    gtk_widget_hide(widget);
    gtk_widget_unrealize(widget);
  }
  gtk_layer_init_for_window(window);
  // Compositors tell the application's surfaces by their namespace, e.g. in their rules for layers.
  if (const char* name = g_get_application_name()) gtk_layer_set_namespace(window, name);
}

class LayerShellWindowing final : public Windowing {
 public:
  Result<void> make_overlay(GtkWindow* window) override {
    init_layer(window);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    cover_output(window);
    if (auto primary = primary_monitor()) gtk_layer_set_monitor(window, gdk_monitor_of(primary->geometry));
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    return {};
  }

  // Anchored as layer_anchoring.h says: beside the bar the placement puts it next to, and at the
  // corner's place along it.
  void place(GtkWindow* window, const Placement& placement, int scale) override {
    if (!gtk_layer_is_layer_window(window)) {
      init_layer(window);
      gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
      gtk_layer_set_exclusive_zone(window, 0);
      gtk_layer_set_keyboard_mode(window, gtk_layer_get_protocol_version() >= kOnDemandKeyboardSince
                                              ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                              : GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
    }
    gtk_layer_set_monitor(window, gdk_monitor_of(placement.monitor));

    Size size;
    gtk_window_get_size(window, &size.width, &size.height);
    const LayerAnchoring anchoring = layer_anchoring(placement, size, scale);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, !anchoring.bottom);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, anchoring.bottom);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, !anchoring.right);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, anchoring.right);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, anchoring.margin_top);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_BOTTOM, anchoring.margin_bottom);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, anchoring.margin_left);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_RIGHT, anchoring.margin_right);
    catch_outside_click(window);
  }
};

}  // namespace

std::unique_ptr<Windowing> make_layer_shell_windowing() { return std::make_unique<LayerShellWindowing>(); }

}  // namespace vantorel::shell::gtk
