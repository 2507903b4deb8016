#pragma once

// The tray icon for X11 panels without a StatusNotifierWatcher: an XEmbed status icon, with the
// same clicks and menu as the StatusNotifierItem.

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/tray/tray_image.h"
#include "shell/gtk/tray/tray_menu_model.h"
#include "shell/gtk/tray/tray_popup_menu.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// Whether a button event on the status icon completes a click, to be reported: the release, but for
// the right button the press, where the menu opens and takes the release.
bool completes_click(GdkEventType type, guint button);

class StatusIconTray final : public TrayIcon {
 public:
  explicit StatusIconTray(TraySpec spec);
  ~StatusIconTray() override;
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

  void set_image(const Image& image) override;
  void set_template(bool is_template) override;
  void set_tooltip(const std::string& text) override;
  MenuItem* menu_item(std::string_view id) override { return menu_.item(id); }

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);
  void show_image();
  Rect icon_rect() const;

  TraySpec spec_;
  Rgb tint_;
  TrayMenu menu_;
  PopupMenu popup_;
  GtkStatusIcon* icon_ = nullptr;
};

}  // namespace vantorel::shell::gtk
