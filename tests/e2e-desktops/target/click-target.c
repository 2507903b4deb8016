// A native window for the tests to click: one button filling a window, fullscreen or as big as the
// work area (click-target [fullscreen|maximized] [count]). A click on it ends the program with
// status 7; closing it any other way ends it with status 1. With `count`, each click prints a line
// "clicked" instead, and the window stays.
#include <stdio.h>

#include <gtk/gtk.h>

static void pressed(GtkButton *button, gpointer counting) {
  (void)button;
  if (!counting) exit(7);
  puts("clicked");
  fflush(stdout);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const gboolean counting = argc > 2 && g_strcmp0(argv[2], "count") == 0;
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "click target");
  GtkWidget *button = gtk_button_new_with_label("click target");
  g_signal_connect(button, "clicked", G_CALLBACK(pressed), GINT_TO_POINTER(counting));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), button);
  if (argc > 1 && g_strcmp0(argv[1], "maximized") == 0) {
    // The size of the work area, asked for as the window's own: asked to be maximized before
    // mapping, some window managers (mutter 48) map it at its natural size and leave it there.
    GdkDisplay *display = gdk_display_get_default();
    GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor ? monitor : gdk_display_get_monitor(display, 0), &area);
    gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
    gtk_window_move(GTK_WINDOW(window), area.x, area.y);
  } else {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}
