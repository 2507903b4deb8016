#include "shell/gtk/tray/tray_menu_model.h"

namespace vantorel::shell::gtk {

class TrayMenu::Item final : public MenuItem {
 public:
  Item(TrayMenu& menu, std::size_t index) : menu_(menu), index_(index) {}

  void set_text(const std::string& text) override {
    menu_.update(index_, [&](MenuEntry& entry) {
      if (entry.text == text) return false;
      entry.text = text;
      return true;
    });
  }

  void set_enabled(bool enabled) override {
    menu_.update(index_, [&](MenuEntry& entry) {
      if (entry.enabled == enabled) return false;
      entry.enabled = enabled;
      return true;
    });
  }

 private:
  TrayMenu& menu_;
  std::size_t index_;
};

TrayMenu::TrayMenu(std::vector<MenuEntry> entries) : entries_(std::move(entries)) {
  items_.resize(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].separator) items_[i] = std::make_unique<Item>(*this, i);
  }
}

TrayMenu::~TrayMenu() = default;

MenuItem* TrayMenu::item(std::string_view id) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (items_[i] && entries_[i].id == id) return items_[i].get();
  }
  return nullptr;
}

void TrayMenu::set_on_change(std::function<void(std::size_t)> on_change) { on_change_ = std::move(on_change); }

void TrayMenu::update(std::size_t index, const std::function<bool(MenuEntry&)>& change) {
  if (change(entries_[index]) && on_change_) on_change_(index);
}

}  // namespace vantorel::shell::gtk
