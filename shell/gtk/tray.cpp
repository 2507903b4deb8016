#include "shell/gtk/tray.h"

#include <gio/gio.h>

#include "shell/gtk/sni_image.h"
#include "shell/gtk/sni_item.h"
#include "shell/gtk/status_icon.h"

namespace vantorel::shell::gtk {

Result<std::unique_ptr<TrayIcon>> create_tray_icon(TraySpec spec) {
  if (std::string problem = image_problem(spec.image); !problem.empty()) return Error{problem};
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus && watcher_present(bus)) {
    auto item = SniTray::create(bus, std::move(spec));
    g_object_unref(bus);
    if (!item) return Error{item.error()};
    return std::unique_ptr<TrayIcon>(std::move(item.value()));
  }
  if (bus) g_object_unref(bus);
  return std::unique_ptr<TrayIcon>(std::make_unique<StatusIconTray>(std::move(spec)));
}

}  // namespace vantorel::shell::gtk
