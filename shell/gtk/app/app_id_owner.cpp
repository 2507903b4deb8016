#include "shell/gtk/app/app_id_owner.h"

#include <gio/gio.h>

namespace vantorel::shell::gtk {

namespace {

// The object path an application of this id serves its actions at.
std::string object_path(const std::string& id) {
  std::string path = "/" + id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

// Long enough for a running instance that is busy; a holder that never answers costs no more.
constexpr int kAnswerTimeoutMs = 3000;

}  // namespace

bool app_id_held_by_another_program(const std::string& id) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* owner =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetNameOwner", g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, nullptr);
  bool stranger = false;
  if (owner) {
    const char* unique = nullptr;
    g_variant_get(owner, "(&s)", &unique);
    // What a launch that hands over asks the running instance first.
    GVariant* actions =
        g_dbus_connection_call_sync(bus, unique, object_path(id).c_str(), "org.gtk.Actions", "DescribeAll", nullptr,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, nullptr);
    stranger = actions == nullptr;
    if (actions) g_variant_unref(actions);
    g_variant_unref(owner);
  }
  g_object_unref(bus);
  return stranger;
}

}  // namespace vantorel::shell::gtk
