#include "shell/gtk/window/layer_cover.h"

#include <initializer_list>

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace vantorel::shell::gtk {

void cover_output(GtkWindow* window) {
  for (auto edge :
       {GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM, GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT}) {
    gtk_layer_set_anchor(window, edge, TRUE);
  }
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

}  // namespace vantorel::shell::gtk
