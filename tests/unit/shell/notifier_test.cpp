// Desktop notifications over a private session bus, with a notification service exported here:
// what the service is sent, and the person's choice of an action coming back.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/desktop_notifier.h"
#include "tests/unit/support/session_bus.h"

namespace vantorel::shell {
namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

constexpr char kServiceXml[] = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)XML";

using testing::pump_until;

struct Received {
  std::string app;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string desktop_entry;
};

// The service's side of the bus: a connection of its own that answers Notify with ids from 41 on
// and can send the service's signals.
class Service {
 public:
  Service() {
    bus_ = testing::new_session_connection();
    node_ = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    static const GDBusInterfaceVTable vtable{&Service::on_call, nullptr, nullptr, {}};
    if (bus_) g_dbus_connection_register_object(bus_, kPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
  }
  ~Service() {
    if (bus_) g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
  }

  bool connected() const { return bus_ != nullptr; }
  void own_name() {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kName, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  void signal(const char* name, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, kName, name, parameters, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  std::vector<Received> received;

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Service*>(data);
    const char* app = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, nullptr, nullptr, &summary, &body, &actions, &hints,
                  nullptr);
    Received got{app, summary, body, {}, {}};
    const char* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) got.actions.push_back(action);
    g_variant_iter_free(actions);
    const char* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) got.desktop_entry = entry;
    g_variant_unref(hints);
    self->received.push_back(std::move(got));
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u)", static_cast<guint32>(40 + self->received.size())));
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
};

TEST(DesktopNotifier, SendsTheNotificationAndRunsTheChosenActionOnce) {
  Service service;
  ASSERT_TRUE(service.connected()) << "needs a session bus";
  service.own_name();
  gtk::DesktopNotifier notifier("vantorel", "app.vantorel.desktop");

  std::vector<std::string> chosen;
  notifier.notify({.summary = "An agent is controlling this computer",
                   .body = "Its pointer can't be shown.",
                   .actions = {{.id = "stop", .label = "Stop everything"}},
                   .on_action = [&chosen](const std::string& id) { chosen.push_back(id); }});
  notifier.notify({.summary = "second", .body = "", .actions = {}, .on_action = nullptr});
  ASSERT_TRUE(pump_until([&] { return service.received.size() == 2; }));
  const Received& first = service.received[0];
  EXPECT_EQ(first.app, "vantorel");
  EXPECT_EQ(first.summary, "An agent is controlling this computer");
  EXPECT_EQ(first.body, "Its pointer can't be shown.");
  EXPECT_EQ(first.actions, (std::vector<std::string>{"stop", "Stop everything"}));
  EXPECT_EQ(first.desktop_entry, "app.vantorel.desktop");
  EXPECT_TRUE(service.received[1].actions.empty());

  // Sent after the replies with the ids, from the same connection: they arrive in that order.
  service.signal("ActionInvoked", g_variant_new("(us)", 99u, "stop"));  // someone else's notification
  service.signal("ActionInvoked", g_variant_new("(us)", 41u, "stop"));
  service.signal("ActionInvoked", g_variant_new("(us)", 41u, "stop"));
  ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
  // Whatever else is still on its way is handled by the time a later notification's action is.
  service.signal("NotificationClosed", g_variant_new("(uu)", 41u, 2u));
  std::vector<std::string> later;
  notifier.notify({.summary = "third", .body = "", .actions = {{.id = "go", .label = "Go"}},
                   .on_action = [&later](const std::string& id) { later.push_back(id); }});
  ASSERT_TRUE(pump_until([&] { return service.received.size() == 3; }));
  service.signal("ActionInvoked", g_variant_new("(us)", 43u, "go"));
  ASSERT_TRUE(pump_until([&] { return !later.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"stop"})) << "an action is chosen at most once";
}

TEST(DesktopNotifier, WithoutAServiceANotificationIsDroppedAndTheNextStillArrives) {
  Service service;
  ASSERT_TRUE(service.connected()) << "needs a session bus";
  gtk::DesktopNotifier notifier("vantorel", "app.vantorel.desktop");
  bool dropped_action = false;
  notifier.notify({.summary = "nobody listens", .body = "", .actions = {{.id = "x", .label = "X"}},
                   .on_action = [&dropped_action](const std::string&) { dropped_action = true; }});
  service.own_name();
  notifier.notify({.summary = "heard", .body = "", .actions = {}, .on_action = nullptr});
  ASSERT_TRUE(pump_until([&] { return !service.received.empty() && service.received.back().summary == "heard"; }));
  EXPECT_FALSE(dropped_action);
}

}  // namespace
}  // namespace vantorel::shell
