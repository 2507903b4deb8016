// A native window for the tests to click: one button filling a window, fullscreen or maximized
// (click-target [fullscreen|maximized]). A click on it ends the program with status 7; closing it
// any other way ends it with status 1.
#include <gtk/gtk.h>

static void pressed(GtkButton *button, gpointer data) {
  (void)button;
  (void)data;
  exit(7);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "click target");
  GtkWidget *button = gtk_button_new_with_label("click target");
  g_signal_connect(button, "clicked", G_CALLBACK(pressed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), button);
  if (argc > 1 && g_strcmp0(argv[1], "maximized") == 0)
    gtk_window_maximize(GTK_WINDOW(window));
  else
    gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}
