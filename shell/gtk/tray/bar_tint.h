#pragma once

// Whether the desktop's bar is dark, so that the pixels of a template tray image are tinted to be
// seen on it. Hosts that draw themed symbolic icons recolour those themselves.

#include <string>

#include "shell/gtk/tray/tray_image.h"

namespace vantorel::shell::gtk {

struct BarHints {
  std::string desktop;       // XDG_CURRENT_DESKTOP
  std::string color_scheme;  // org.gnome.desktop.interface color-scheme
  bool prefer_dark = false;  // gtk-application-prefer-dark-theme
  std::string theme_name;    // gtk-theme-name
};

// GNOME's top bar is dark under any theme; a dark colour scheme or theme darkens any bar; MATE's,
// KDE's and LXQt's default panels are light; the rest are dark by default.
bool bar_is_dark(const BarHints& hints);

// Main thread, after gtk_init.
BarHints read_bar_hints();

// The colour of a template image's pixels on the desktop's bar.
Rgb bar_tint();

}  // namespace vantorel::shell::gtk
