// The floor the app is measured against: the least a program needs to keep the same two pages
// loaded in WebKitGTK the way the app does, and nothing else. Two transparent windows, hidden, one
// 380 × 540 and one covering the primary monitor, whose views share one web process (the second is
// related to the first) and one ephemeral context, drawn without hardware acceleration. The pages
// are the app's own files, read from the source tree through a custom scheme, so both programs
// render the same documents; outside the app the panel page shows its built-in preview.
//
// Prints "loaded <CLOCK_MONOTONIC ns>" once both pages have finished loading, then runs until
// SIGTERM or SIGINT.

#include <cstdio>
#include <string>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/monotonic_clock.h"

namespace {

int pages_loading = 2;

const char* content_type(const std::string& path) {
  if (g_str_has_suffix(path.c_str(), ".html")) return "text/html";
  if (g_str_has_suffix(path.c_str(), ".css")) return "text/css";
  if (g_str_has_suffix(path.c_str(), ".js")) return "text/javascript";
  if (g_str_has_suffix(path.c_str(), ".svg")) return "image/svg+xml";
  if (g_str_has_suffix(path.c_str(), ".png")) return "image/png";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = std::string(PAGES_DIR) + webkit_uri_scheme_request_get_path(request);
  gchar* bytes = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &bytes, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(path));
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || --pages_loading != 0) return;
  std::printf("loaded %lld\n", static_cast<long long>(vantorel::monotonic_ns()));
  std::fflush(stdout);
}

// A transparent window shows only what is drawn in it now: cleared before the view draws.
gboolean clear(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

WebKitWebView* add_window(int width, int height, WebKitWebView* related, WebKitWebContext* context,
                          WebKitSettings* settings, const char* page) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, visual);
  }
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(clear), nullptr);

  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                      settings, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                                      settings, nullptr));
  const GdkRGBA clear_colour{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear_colour);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, (std::string("floor://pages/") + page).c_str());
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(signal, [](gpointer) {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GdkRectangle screen{0, 0, 1280, 800};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary) primary = gdk_display_get_monitor(display, 0);
  if (primary) gdk_monitor_get_geometry(primary, &screen);
  WebKitWebView* panel = add_window(380, 540, nullptr, context, settings, "index.html");
  add_window(screen.width, screen.height, panel, context, settings, "pointer.html");

  gtk_main();
  return 0;
}
