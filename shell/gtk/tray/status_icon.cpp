#include "shell/gtk/tray/status_icon.h"

#include "shell/gtk/tray/bar_tint.h"
#include "shell/gtk/tray/pixbuf.h"
#include "shell/gtk/tray/tray.h"
#include "shell/gtk/tray/tray_image.h"

// The status icon is deprecated in GTK 3 but is the only XEmbed tray icon it has.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace vantorel::shell::gtk {

namespace {

TrayClick::Button button_of(guint button) {
  switch (button) {
    case 2:
      return TrayClick::Button::Middle;
    case 3:
      return TrayClick::Button::Right;
    default:
      return TrayClick::Button::Left;
  }
}

}  // namespace

bool completes_click(GdkEventType type, guint button) {
  return button_of(button) == TrayClick::Button::Right ? type == GDK_BUTTON_PRESS : type == GDK_BUTTON_RELEASE;
}

StatusIconTray::StatusIconTray(TraySpec spec)
    : spec_(std::move(spec)), tint_(bar_tint()), menu_(spec_.menu), popup_(menu_, [this](const std::string& id) {
        if (spec_.on_menu) spec_.on_menu(id);
      }) {
  menu_.set_on_change([this](std::size_t index) { popup_.refresh(index); });
  icon_ = gtk_status_icon_new();
  show_image();
  gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
  if (!spec_.title.empty()) gtk_status_icon_set_title(icon_, spec_.title.c_str());
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIconTray::on_button), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIconTray::on_button), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(&StatusIconTray::on_popup_menu), this);
  gtk_status_icon_set_visible(icon_, TRUE);
}

StatusIconTray::~StatusIconTray() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

void StatusIconTray::show_image() {
  GdkPixbuf* pixbuf = new_pixbuf(as_shown(spec_.image, spec_.is_template, tint_));
  if (!pixbuf) return;
  gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
  g_object_unref(pixbuf);
}

Rect StatusIconTray::icon_rect() const {
  GdkRectangle area{};
  if (!gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr)) return {};
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), area.x, area.y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

gboolean StatusIconTray::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<StatusIconTray*>(self);
  if (completes_click(event->type, event->button) && tray->spec_.on_click) {
    tray->spec_.on_click(click_at(button_of(event->button), tray->icon_rect()));
  }
  // The right button's press goes on to the status icon, which then opens the menu.
  return FALSE;
}

void StatusIconTray::on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self) {
  static_cast<StatusIconTray*>(self)->popup_.popup();
}

void StatusIconTray::set_image(const Image& image) {
  if (!image_problem(image).empty()) return;
  spec_.image = image;
  show_image();
}

void StatusIconTray::set_template(bool is_template) {
  if (spec_.is_template == is_template) return;
  spec_.is_template = is_template;
  show_image();
}

void StatusIconTray::set_tooltip(const std::string& text) {
  spec_.tooltip = text;
  gtk_status_icon_set_tooltip_text(icon_, text.c_str());
}

}  // namespace vantorel::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
