#include "shell/gtk/window/outside_click.h"

#include <string>

#include <gtk-layer-shell/gtk-layer-shell.h>

#include "shell/gtk/window/layer_cover.h"

namespace vantorel::shell::gtk {

namespace {

constexpr char kCatcherKey[] = "shell-outside-click";

gboolean on_catcher_click(GtkWidget* catcher, GdkEventButton* event, gpointer popover) {
  gtk_widget_hide(catcher);
  if (gtk_widget_get_visible(GTK_WIDGET(popover))) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(popover, "focus-out-event", event, &handled);
  }
  return TRUE;
}

void on_popover_unmap(GtkWidget*, gpointer catcher) { gtk_widget_hide(GTK_WIDGET(catcher)); }

GtkWindow* new_catcher(GtkWindow* popover) {
  GtkWindow* catcher = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWidget* widget = GTK_WIDGET(catcher);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
    gtk_widget_set_visual(widget, visual);
  }
  // Nothing is drawn: the surface is fully transparent.
  gtk_widget_set_app_paintable(widget, TRUE);
  gtk_layer_init_for_window(catcher);
  if (const char* name = g_get_application_name()) {
    gtk_layer_set_namespace(catcher, (std::string(name) + "-outside").c_str());
  }
  gtk_layer_set_layer(catcher, GTK_LAYER_SHELL_LAYER_TOP);
  // Over the bars too: a click on the tray icon closes the popover as a click anywhere else does.
  cover_output(catcher);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(catcher, "button-press-event", G_CALLBACK(on_catcher_click), popover);
  g_signal_connect(popover, "unmap", G_CALLBACK(on_popover_unmap), catcher);
  // Ends with the popover.
  g_object_set_data_full(G_OBJECT(popover), kCatcherKey, catcher,
                         [](gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); });
  return catcher;
}

}  // namespace

void catch_outside_click(GtkWindow* popover) {
  auto* catcher = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(popover), kCatcherKey));
  if (!catcher) catcher = new_catcher(popover);
  gtk_layer_set_monitor(catcher, gtk_layer_get_monitor(popover));
  gtk_widget_show(GTK_WIDGET(catcher));
}

}  // namespace vantorel::shell::gtk
