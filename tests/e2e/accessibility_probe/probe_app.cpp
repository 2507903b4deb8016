// The app as shipped, plus one way in for the accessibility tests: each line on standard input is
// a JSON request {"id": n, "window": label, "script": text}, whose script runs as the body of an
// async function in that window's page (what it returns, awaited, is the answer). Each answer is
// one line on standard output: {"id": n, "value": ...} or {"id": n, "error": text}. The tests read
// the page's state and run axe-core with it. The shipped program contains none of this.

#include <unistd.h>

#include <gio/gio.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/application.h"
#include "config/config.h"
#include "shell/gtk/app/gtk_app.h"
#include "shell/gtk/window/gtk_window.h"

namespace {

using vantorel::shell::Json;

void answer(const Json& reply) {
  const std::string line = reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
}

struct Pending {
  Json id;
};

void on_ran(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    answer({{"id", pending->id}, {"error", error ? error->message : "no value"}});
    if (error) g_error_free(error);
    return;
  }
  Json reply{{"id", pending->id}, {"value", nullptr}};
  if (!jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) reply["value"] = Json::parse(text, nullptr, false);
    g_free(text);
  }
  g_object_unref(value);
  answer(reply);
}

void run_request(vantorel::shell::App& app, const std::string& line) {
  const Json request = Json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("script") || !request["script"].is_string()) {
    return answer({{"id", nullptr}, {"error", "not a request"}});
  }
  const Json id = request.value("id", Json(nullptr));
  auto* window = dynamic_cast<vantorel::shell::gtk::GtkShellWindow*>(
      app.window(request.value("window", std::string(vantorel::config::kPanelLabel))));
  if (!window || !window->web_view()) return answer({{"id", id}, {"error", "no such window"}});
  const std::string script = request["script"].get<std::string>();
  webkit_web_view_call_async_javascript_function(window->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_ran, new Pending{id});
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer app) {
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_NORMAL && line) run_request(*static_cast<vantorel::shell::App*>(app), line);
  g_free(line);
  return status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  // As in the shipped entry: detached threads use the application until the process ends.
  auto* application = new vantorel::app::Application;
  auto hooks = application->hooks();
  hooks.setup = [setup = std::move(hooks.setup)](vantorel::shell::App& app) {
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &app);
    g_io_channel_unref(input);
    return setup(app);
  };
  vantorel::shell::gtk::run_to_exit(vantorel::config::app_config(), std::move(hooks));
}
