#include "shell/gtk/app/desktop_notifier.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace vantorel::shell::gtk {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// A service that has not answered by then is not going to show it.
constexpr int kCallTimeoutMs = 5000;
// Notifications whose actions can still be chosen; older ones are forgotten, so a service that
// never says a notification closed cannot make the list grow.
constexpr std::size_t kKeptNotifications = 16;

}  // namespace

struct DesktopNotifier::Shown {
  struct Entry {
    std::uint32_t id = 0;
    std::function<void(const std::string&)> on_action;
  };
  std::deque<Entry> entries;

  void add(std::uint32_t id, std::function<void(const std::string&)> on_action) {
    entries.push_back({id, std::move(on_action)});
    if (entries.size() > kKeptNotifications) entries.pop_front();
  }
  // The notification's action handler, taken out: an action is chosen at most once.
  std::function<void(const std::string&)> take(std::uint32_t id) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->id != id) continue;
      auto handler = std::move(it->on_action);
      entries.erase(it);
      return handler;
    }
    return {};
  }
};

namespace {

struct PendingReply {
  std::weak_ptr<DesktopNotifier::Shown> shown;
  std::function<void(const std::string&)> on_action;
};

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  auto shown = pending->shown.lock();
  if (shown && pending->on_action) shown->add(id, std::move(pending->on_action));
}

void on_action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                       gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  std::uint32_t id = 0;
  const char* action = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &action);
  auto handler = static_cast<DesktopNotifier::Shown*>(data)->take(id);
  if (handler) handler(action);
}

void on_closed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
  std::uint32_t id = 0;
  std::uint32_t reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  (void)static_cast<DesktopNotifier::Shown*>(data)->take(id);
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)), shown_(std::make_shared<Shown>()) {}

DesktopNotifier::~DesktopNotifier() {
  if (!bus_) return;
  g_dbus_connection_signal_unsubscribe(bus_, action_signal_);
  g_dbus_connection_signal_unsubscribe(bus_, closed_signal_);
  g_object_unref(bus_);
}

bool DesktopNotifier::connect() {
  if (bus_) return true;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return false;
  // Any sender: the service's unique name changes when it is restarted.
  action_signal_ =
      g_dbus_connection_signal_subscribe(bus_, nullptr, kService, "ActionInvoked", kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_action_invoked, shown_.get(), nullptr);
  closed_signal_ = g_dbus_connection_signal_subscribe(bus_, nullptr, kService, "NotificationClosed", kPath, nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, on_closed, shown_.get(), nullptr);
  return true;
}

void DesktopNotifier::notify(Notification notification) {
  if (!connect()) return;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& action : notification.actions) {
    g_variant_builder_add(&actions, "s", action.id.c_str());
    g_variant_builder_add(&actions, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", notification.summary.c_str(),
                                       notification.body.c_str(), &actions, &hints, -1);
  auto* pending = new PendingReply{shown_, notification.actions.empty() ? nullptr : std::move(notification.on_action)};
  g_dbus_connection_call(bus_, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_sent, pending);
}

}  // namespace vantorel::shell::gtk
