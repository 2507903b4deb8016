#include "shell/gtk/tray/tray_popup_menu.h"

namespace vantorel::shell::gtk {

namespace {
constexpr const char* kIndexKey = "shell-menu-index";
}

PopupMenu::PopupMenu(const TrayMenu& menu, std::function<void(const std::string&)> on_chosen)
    : model_(menu), on_chosen_(std::move(on_chosen)), menu_(GTK_MENU(gtk_menu_new())) {
  g_object_ref_sink(menu_);
  const auto& entries = model_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    GtkWidget* item =
        entries[i].separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entries[i].text.c_str());
    if (!entries[i].separator) {
      gtk_widget_set_sensitive(item, entries[i].enabled);
      g_object_set_data(G_OBJECT(item), kIndexKey, GSIZE_TO_POINTER(i));
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    items_.push_back(item);
  }
}

PopupMenu::~PopupMenu() {
  for (GtkWidget* item : items_) g_signal_handlers_disconnect_by_data(item, this);
  gtk_widget_destroy(GTK_WIDGET(menu_));
  g_object_unref(menu_);
}

void PopupMenu::refresh(std::size_t index) {
  const MenuEntry& entry = model_.entries()[index];
  if (entry.separator) return;
  gtk_menu_item_set_label(GTK_MENU_ITEM(items_[index]), entry.text.c_str());
  gtk_widget_set_sensitive(items_[index], entry.enabled);
}

void PopupMenu::popup() {
  GdkEvent* event = gtk_get_current_event();
  if (event && gdk_event_get_window(event)) {
    gtk_menu_popup_at_pointer(menu_, event);
  } else {
    // Called from a D-Bus method there is no event to anchor to: place the menu at the pointer
    // on the root window.
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
      GdkScreen* screen = nullptr;
      GdkRectangle at{0, 0, 1, 1};
      gdk_device_get_position(pointer, &screen, &at.x, &at.y);
      if (screen) {
        gtk_menu_popup_at_rect(menu_, gdk_screen_get_root_window(screen), &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
      }
    }
  }
  if (event) gdk_event_free(event);
}

void PopupMenu::on_activate(GtkMenuItem* item, gpointer self) {
  auto* menu = static_cast<PopupMenu*>(self);
  const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kIndexKey));
  const std::string id = menu->model_.entries()[index].id;
  menu->on_chosen_(id);
}

}  // namespace vantorel::shell::gtk
