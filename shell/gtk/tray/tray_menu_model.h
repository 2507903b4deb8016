#pragma once

// The tray menu's entries and the MenuItem objects handed out for them. Both menu views (the
// exported D-Bus menu and the popup) read the entries here and hear of every change.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

class TrayMenu {
 public:
  explicit TrayMenu(std::vector<MenuEntry> entries);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  const std::vector<MenuEntry>& entries() const { return entries_; }

  // The first item (not separator) with this id; null when there is none.
  MenuItem* item(std::string_view id);

  // Called after an entry's text or enabled flag changed, with the entry's index.
  void set_on_change(std::function<void(std::size_t index)> on_change);

 private:
  class Item;
  void update(std::size_t index, const std::function<bool(MenuEntry&)>& change);

  std::vector<MenuEntry> entries_;
  std::vector<std::unique_ptr<Item>> items_;  // one per entry, null for separators
  std::function<void(std::size_t)> on_change_;
};

}  // namespace vantorel::shell::gtk
