#include "shell/gtk/tray/tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <string>

#include "shell/core/notice.h"
#include "shell/gtk/tray/sni_item.h"
#include "shell/gtk/tray/status_icon.h"
#include "shell/gtk/tray/tray_anchor.h"
#include "shell/gtk/tray/tray_image.h"
#include "shell/gtk/window/monitors.h"

namespace vantorel::shell::gtk {

namespace {

// An XEmbed tray owns the _NET_SYSTEM_TRAY_S<screen> selection.
bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

// A watcher tells whether any host has registered with it.
bool sni_host_registered(GDBusConnection* bus) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (!reply) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

}  // namespace

bool tray_host_present() {
  if (xembed_tray_present()) return true;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const bool hosted = watcher_present(bus) && sni_host_registered(bus);
  g_object_unref(bus);
  return hosted;
}

Result<std::unique_ptr<TrayIcon>> create_tray_icon(TraySpec spec) {
  if (std::string problem = image_problem(spec.image); !problem.empty()) return Error{problem};
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const bool watcher = bus && watcher_present(bus);
  const bool xembed = !watcher && xembed_tray_present();
  if (!watcher && !xembed) {
    core::notice(
        "no system tray found; install a StatusNotifierItem host (e.g. the AppIndicator extension on GNOME) "
        "\u2014 launch the program again to open its window");
  }
  // Without any tray yet, the item waits for a StatusNotifierItem host, what desktops run today.
  if (bus && !xembed) {
    auto item = SniTray::create(bus, std::move(spec));
    g_object_unref(bus);
    return item;
  }
  if (bus) g_object_unref(bus);
  return std::unique_ptr<TrayIcon>(std::make_unique<StatusIconTray>(std::move(spec)));
}

TrayClick click_at(TrayClick::Button button, const Rect& icon) {
  return TrayClick{button, judge_anchor({icon, cursor_position(), primary_monitor(), all_monitors()})};
}

}  // namespace vantorel::shell::gtk
