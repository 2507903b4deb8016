#include "shell/gtk/tray/bar_tint.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace vantorel::shell::gtk {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool names(const std::string& desktop, const char* name) { return lower(desktop).find(name) != std::string::npos; }

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string gnome_color_scheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (!schema) return {};
  std::string scheme;
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, "color-scheme");
    scheme = value ? value : "";
    g_free(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return scheme;
}

}  // namespace

bool bar_is_dark(const BarHints& hints) {
  if (names(hints.desktop, "gnome")) return true;
  const std::string theme = lower(hints.theme_name);
  if (hints.color_scheme == "prefer-dark" || hints.prefer_dark || ends_with(theme, "-dark") ||
      ends_with(theme, ":dark")) {
    return true;
  }
  return !(names(hints.desktop, "mate") || names(hints.desktop, "kde") || names(hints.desktop, "lxqt"));
}

BarHints read_bar_hints() {
  BarHints hints;
  if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) hints.desktop = desktop;
  hints.color_scheme = gnome_color_scheme();
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    hints.prefer_dark = prefer_dark;
    hints.theme_name = theme ? theme : "";
    g_free(theme);
  }
  return hints;
}

Rgb bar_tint() { return bar_is_dark(read_bar_hints()) ? kLightTint : kDarkTint; }

}  // namespace vantorel::shell::gtk
