#pragma once

// The tray's own icon theme on disk, where a host finds the icons the item names through its
// IconThemePath.

#include <string>
#include <vector>

#include "shell/gtk/sni_image.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// The colour symbolic icons are drawn in. Hosts that recolour them replace it; for hosts that draw
// them as they are, it is replaced when the icons are written.
inline constexpr char kSymbolicColour[] = "#2e3436";

// Writes the icons under `root` (in $XDG_RUNTIME_DIR, else the user's cache directory, when empty),
// symbolic ones in `symbolic_colour`, and returns the path to hand to hosts. Icons already there are
// rewritten: they may be another version's, or the panel's colours may have changed.
Result<std::string> write_icon_theme(const std::vector<ThemeIcon>& icons, Rgb symbolic_colour, std::string root = {});

}  // namespace vantorel::shell::gtk
