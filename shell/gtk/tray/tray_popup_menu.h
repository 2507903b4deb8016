#pragma once

// The tray menu as a GtkMenu, for trays that ask the application to show its own menu: the
// StatusNotifierItem ContextMenu call and the status icon's right click.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/tray/tray_menu_model.h"

namespace vantorel::shell::gtk {

class PopupMenu {
 public:
  PopupMenu(const TrayMenu& menu, std::function<void(const std::string& id)> on_chosen);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Shows the entry's current text and enabled flag.
  void refresh(std::size_t index);

  // Opens the menu at the pointer, tied to the event being handled when there is one.
  void popup();

  GtkMenu* widget() const { return menu_; }

 private:
  static void on_activate(GtkMenuItem* item, gpointer self);

  const TrayMenu& model_;
  std::function<void(const std::string&)> on_chosen_;
  GtkMenu* menu_;
  std::vector<GtkWidget*> items_;  // one per entry, separators included
};

}  // namespace vantorel::shell::gtk
