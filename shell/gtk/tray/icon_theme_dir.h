#pragma once

// The tray's own icon theme on disk, where a host finds the icons the item names through its
// IconThemePath.

#include <string>
#include <vector>

#include "shell/gtk/tray/tray_image.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// The colour symbolic icons are drawn in. Hosts that recolour them replace it; for hosts that draw
// them as they are, it is replaced when the icons are written.
inline constexpr char kSymbolicColour[] = "#2e3436";

// Writes the icons, symbolic ones in `symbolic_colour`, and returns the absolute path to hand to
// hosts: `vantorel/icons` in $XDG_RUNTIME_DIR, else in the user's cache directory. Every folder of
// that path from `vantorel` on is created and opened without following links and must be this
// user's and closed to others (0700); where one is not, or no absolute base is known, the icons
// go to a fresh private folder instead. Icons already there are rewritten: they may be another
// version's, or the panel's colours may have changed.
Result<std::string> write_icon_theme(const std::vector<ThemeIcon>& icons, Rgb symbolic_colour);

}  // namespace vantorel::shell::gtk
