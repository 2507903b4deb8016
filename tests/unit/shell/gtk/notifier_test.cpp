// Desktop notifications over a private session bus, against the tests' stand-in notification
// service (tests/e2e/lib/notification_service.py): what the service is sent, and the person's
// choice of an action coming back.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "shell/gtk/app/desktop_notifier.h"
#include "tests/unit/support/session_bus.h"

namespace vantorel::shell {
namespace {

using nlohmann::json;
using testing::pump_until;

// The stand-in service as a child process: what it prints is read on the main loop, so it comes in
// while the test pumps the loop for the notifier.
class Service {
 public:
  ~Service() { stop(); }

  bool start() {
    const std::string script = std::string(VANTOREL_SOURCE_DIR) + "/tests/e2e/lib/notification_service.py";
    gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>(script.c_str()), nullptr};
    gint in = -1;
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &in, &out,
                                  nullptr, nullptr)) {
      return false;
    }
    input_ = g_io_channel_unix_new(in);
    g_io_channel_set_close_on_unref(input_, TRUE);
    GIOChannel* output = g_io_channel_unix_new(out);
    g_io_channel_set_close_on_unref(output, TRUE);
    watch_ = g_io_add_watch(output, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &Service::on_output, this);
    g_io_channel_unref(output);
    GDBusConnection* bus = testing::new_session_connection();
    if (!bus) return false;
    const bool owned = pump_until([bus] { return has_owner(bus); });
    g_object_unref(bus);
    return owned;
  }

  // The person chooses `action` of notification `id`; the service then says it closed.
  void invoke(unsigned id, const std::string& action) {
    const std::string line = json{{"id", id}, {"action", action}}.dump() + "\n";
    g_io_channel_write_chars(input_, line.data(), static_cast<gssize>(line.size()), nullptr, nullptr);
    g_io_channel_flush(input_, nullptr);
  }

  std::vector<json> received;

 private:
  static bool has_owner(GDBusConnection* bus) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  static gboolean on_output(GIOChannel* channel, GIOCondition, gpointer self) {
    gchar* line = nullptr;
    const GIOStatus status = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line) {
      json parsed = json::parse(line, nullptr, false);
      if (parsed.is_object()) static_cast<Service*>(self)->received.push_back(std::move(parsed));
    }
    g_free(line);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
      static_cast<Service*>(self)->watch_ = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  void stop() {
    if (watch_) g_source_remove(watch_);
    if (input_) g_io_channel_unref(input_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
  }

  GPid pid_ = 0;
  GIOChannel* input_ = nullptr;
  guint watch_ = 0;
};

TEST(DesktopNotifier, SendsTheNotificationAndRunsTheChosenActionOnce) {
  Service service;
  ASSERT_TRUE(service.start()) << "needs a session bus and the stand-in service";
  gtk::DesktopNotifier notifier("vantorel", "app.vantorel.desktop");

  std::vector<std::string> chosen;
  notifier.notify({.summary = "An agent is controlling this computer",
                   .body = "Its pointer can't be shown.",
                   .actions = {{.id = "stop", .label = "Stop everything"}},
                   .on_action = [&chosen](const std::string& id) { chosen.push_back(id); }});
  notifier.notify({.summary = "second", .body = "", .actions = {}, .on_action = nullptr});
  ASSERT_TRUE(pump_until([&] { return service.received.size() == 2; }));
  const json& first = service.received[0];
  EXPECT_EQ(first["app"], "vantorel");
  EXPECT_EQ(first["summary"], "An agent is controlling this computer");
  EXPECT_EQ(first["body"], "Its pointer can't be shown.");
  EXPECT_EQ(first["actions"], json::parse(R"([["stop", "Stop everything"]])"));
  EXPECT_EQ(first["hints"]["desktop-entry"], "app.vantorel.desktop");
  EXPECT_TRUE(service.received[1]["actions"].empty());

  // The service's replies with the ids went out before it reads what the person chooses.
  const unsigned id = first["id"];
  service.invoke(id + 100, "stop");  // someone else's notification
  service.invoke(id, "stop");
  service.invoke(id, "stop");
  ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
  // Whatever else is still on its way is handled by the time a later notification's action is.
  std::vector<std::string> later;
  notifier.notify({.summary = "third",
                   .body = "",
                   .actions = {{.id = "go", .label = "Go"}},
                   .on_action = [&later](const std::string& action) { later.push_back(action); }});
  ASSERT_TRUE(pump_until([&] { return service.received.size() == 3; }));
  service.invoke(service.received[2]["id"], "go");
  ASSERT_TRUE(pump_until([&] { return !later.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"stop"})) << "an action is chosen at most once";
}

TEST(DesktopNotifier, WithoutAServiceANotificationIsDroppedAndTheNextStillArrives) {
  gtk::DesktopNotifier notifier("vantorel", "app.vantorel.desktop");
  bool dropped_action = false;
  notifier.notify({.summary = "nobody listens",
                   .body = "",
                   .actions = {{.id = "x", .label = "X"}},
                   .on_action = [&dropped_action](const std::string&) { dropped_action = true; }});
  Service service;
  ASSERT_TRUE(service.start()) << "needs a session bus and the stand-in service";
  notifier.notify({.summary = "heard", .body = "", .actions = {}, .on_action = nullptr});
  ASSERT_TRUE(pump_until([&] { return !service.received.empty() && service.received.back()["summary"] == "heard"; }));
  EXPECT_FALSE(dropped_action);
}

}  // namespace
}  // namespace vantorel::shell
