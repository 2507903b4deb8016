// The floor the app is measured against: the least a program needs to keep the same two pages
// loaded in WebKitGTK the way the app does, and nothing else. Two transparent windows, hidden at
// first, one 380 × 540 and one covering the primary monitor, whose views share one web process (the second is
// related to the first) and one ephemeral context, drawn without hardware acceleration. The pages
// are the app's own files, read from the source tree through a custom scheme, so both programs
// render the same documents; outside the app the panel page shows its built-in preview.
//
// Prints "loaded <CLOCK_MONOTONIC ns>" once both pages have finished loading, then runs until
// SIGTERM or SIGINT. Pointer records, one JSON object a line on standard input, reach the overlay
// page through a stand-in for the app's bridge; the overlay's window is shown on a "show" record
// and hidden after a "hide" as the app's is, and the page's handling of a numbered record is
// answered "fed <seq> <ns>" when the line was read and "echo <seq> <ns>" once the page's listener
// has handled it (CLOCK_MONOTONIC, both).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/monotonic_clock.h"

namespace {

int pages_loading = 2;
GtkWidget* overlay_window = nullptr;
WebKitWebView* overlay_view = nullptr;
guint hide_timer = 0;

// The page's bridge as the pointer page uses it: its `pointer` listener is handed each record fed,
// and tells the floor what it handled.
constexpr const char* kFakeBridge = R"JS((() => {
  const post = (message) => window.webkit.messageHandlers.floor.postMessage(message).catch(() => {});
  window.__VANTOREL__ = Object.freeze({
    invoke: () => Promise.resolve(null),
    unlisten: () => Promise.resolve(),
    listen: (event, handler) => {
      if (event === 'pointer') {
        window.__floorFeed = (record) => {
          handler(record, {});
          if (record.type === 'show' || record.type === 'hide') post(record.type);
          if (typeof record.seq === 'number') post(record.seq);
        };
      }
      return Promise.resolve(1);
    },
  });
})();)JS";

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

void say(const char* what, long long value) {
  std::printf("%s %lld %lld\n", what, value, static_cast<long long>(vantorel::monotonic_ns()));
  std::fflush(stdout);
}

// The engine repaints a whole page 10 s after it first painted in a window that is not the active
// one; the app counts its overlay, which never takes the focus, as having it, and so does the floor.
void count_as_active(GtkWidget* window, gpointer) {
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->focus_change.in = TRUE;
  gtk_widget_send_focus_change(window, event);
  gdk_event_free(event);
}

// As the app, the overlay is taken off screen once the hand has faded out.
gboolean hide_overlay(gpointer) {
  hide_timer = 0;
  gtk_widget_hide(overlay_window);
  return G_SOURCE_REMOVE;
}

// Each message is answered, as the app's bridge answers the bench's echo, so that the echo costs
// both programs the same round trip.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, nothing);
  g_object_unref(nothing);
  if (jsc_value_is_number(value)) {
    say("echo", static_cast<long long>(jsc_value_to_double(value)));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  if (g_str_equal(text, "show")) {
    if (hide_timer) g_source_remove(hide_timer);
    hide_timer = 0;
    gtk_widget_show(overlay_window);
  } else if (g_str_equal(text, "hide") && !hide_timer) {
    hide_timer = g_timeout_add(300, hide_overlay, nullptr);
  }
  g_free(text);
  return TRUE;
}

// One record a line, handed to the page as it is: the bench writes them.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
  if (line && length > 1) {
    if (const char* seq = std::strstr(line, "\"seq\":")) say("fed", std::atoll(seq + 6));
    // One function body for every record, compiled once, as the app's bridge delivers its events.
    static constexpr std::string_view kBody = "if (window.__floorFeed) window.__floorFeed(JSON.parse(line));";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "line", g_variant_new_string(line));
    GVariant* packed = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(overlay_view, kBody.data(), kBody.size(), packed, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    g_variant_unref(packed);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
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

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (related) {
    WebKitUserScript* bridge = webkit_user_script_new(kFakeBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);
  }
  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                      settings, "user-content-manager", manager, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                                      settings, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  if (related) {
    // Like the app's overlay: above the rest, never focused, clicks pass through.
    overlay_window = window;
    overlay_view = view;
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, nothing);
    cairo_region_destroy(nothing);
    g_signal_connect_after(window, "map", G_CALLBACK(count_as_active), nullptr);
  }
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
    g_unix_signal_add(
        signal,
        [](gpointer) {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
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
  gtk_window_move(GTK_WINDOW(overlay_window), screen.x, screen.y);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_io_channel_unref(input);

  gtk_main();
  return 0;
}
