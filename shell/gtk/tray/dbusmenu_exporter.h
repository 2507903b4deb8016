#pragma once

// Exports the tray menu as com.canonical.dbusmenu (version 3) on a D-Bus connection, so the tray
// host draws it. Items are numbered from 1 in menu order under the root 0.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/gtk/tray/tray_menu_model.h"

namespace vantorel::shell::gtk {

class DbusMenuExporter {
 public:
  // `on_clicked` receives the entry id of an enabled item the host reports as clicked; it runs on
  // the main loop after the host's call has been answered.
  static Result<std::unique_ptr<DbusMenuExporter>> create(GDBusConnection* connection, const std::string& object_path,
                                                          const TrayMenu& menu,
                                                          std::function<void(const std::string& id)> on_clicked);
  ~DbusMenuExporter();
  DbusMenuExporter(const DbusMenuExporter&) = delete;
  DbusMenuExporter& operator=(const DbusMenuExporter&) = delete;

  // Tells the host that the entry's text or enabled flag changed.
  void item_changed(std::size_t index);

 private:
  DbusMenuExporter(GDBusConnection* connection, std::string object_path, const TrayMenu& menu,
                   std::function<void(const std::string&)> on_clicked);

  static void on_method(GDBusConnection*, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                   const char* property, GError** error, gpointer self);

  // One bit per property name the menu knows.
  using Wanted = unsigned;
  static Wanted wanted_properties(GVariant* names);

  bool known(gint32 id) const;
  GVariant* properties(gint32 id, Wanted wanted) const;
  GVariant* layout(gint32 id, gint32 depth, Wanted wanted) const;
  // Returns the entry id to report as clicked, or empty when the event asks for nothing.
  std::string clicked_id(gint32 id, const std::string& event) const;
  void dispatch_clicks(const std::vector<std::string>& ids);

  void handle(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

  GDBusConnection* connection_;
  std::string object_path_;
  const TrayMenu& menu_;
  std::function<void(const std::string&)> on_clicked_;
  guint registration_ = 0;
  guint32 revision_ = 1;
};

}  // namespace vantorel::shell::gtk
