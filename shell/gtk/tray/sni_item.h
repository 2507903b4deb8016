#pragma once

// The tray icon as a StatusNotifierItem on the session bus, with its menu exported as
// com.canonical.dbusmenu. Activate(x, y) is the left click; the host shows the exported menu on a
// right click, and ContextMenu(x, y) pops the same menu up for hosts that ask the item to.

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/tray/click_gate.h"
#include "shell/gtk/tray/dbusmenu_exporter.h"
#include "shell/gtk/tray/tray_image.h"
#include "shell/gtk/tray/tray_menu_model.h"
#include "shell/gtk/tray/tray_popup_menu.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

inline constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kItemPath[] = "/StatusNotifierItem";
inline constexpr char kMenuPath[] = "/MenuBar";

// Whether a StatusNotifierWatcher owns its name on `bus` now.
bool watcher_present(GDBusConnection* bus);

class SniTray final : public TrayIcon {
 public:
  // Exports the item and its menu under a name of its own (the first free one of this process) and
  // registers it with the watcher: now, whenever a watcher appears or is replaced, and again after
  // each refusal until the watcher takes it (a watcher that has just taken its name may not serve
  // its object yet).
  static Result<std::unique_ptr<TrayIcon>> create(GDBusConnection* bus, TraySpec spec);
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  void set_image(const Image& image) override;
  void set_template(bool is_template) override;
  void set_tooltip(const std::string& text) override;
  void set_needs_attention(bool needs_attention) override;
  MenuItem* menu_item(std::string_view id) override { return menu_.item(id); }

 private:
  SniTray(GDBusConnection* bus, TraySpec spec);
  Result<void> export_objects();

  static void on_method(GDBusConnection*, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                   const char* property, GError** error, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  static gboolean on_retry(gpointer self);

  void register_with_watcher();
  void stop_registering();
  void menu_chosen(const std::string& id);

  GVariant* property(const char* name) const;
  GVariant* icon_pixmaps() const;
  std::string icon_name() const;
  // Whether the drawing with this id is in the icon theme written for the item.
  bool drawn(std::string_view id) const;
  void signal(const char* name, GVariant* parameters = nullptr);
  void click(TrayClick::Button button, int x, int y);

  GDBusConnection* bus_;
  TraySpec spec_;
  Rgb tint_;
  std::string theme_path_;          // empty when the theme could not be written: hosts then draw the pixmaps
  std::vector<std::string> drawn_;  // the ids of the drawings in it
  TrayMenu menu_;
  PopupMenu popup_;
  std::unique_ptr<DbusMenuExporter> exporter_;
  std::string bus_name_;
  guint registration_ = 0;
  guint watch_ = 0;
  GCancellable* registering_ = nullptr;  // the registration call in flight
  guint retry_ = 0;
  guint retry_delay_ms_ = 0;
  // A host's calls can come in floods; each of them would toggle the panel or pop the menu up.
  ClickGate activate_gate_;
  ClickGate context_gate_;
  std::map<std::string, ClickGate, std::less<>> menu_gates_;
  bool needs_attention_ = false;
};

}  // namespace vantorel::shell::gtk
