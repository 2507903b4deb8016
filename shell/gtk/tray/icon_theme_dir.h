#pragma once

// The tray's own icon theme on disk, where a host finds the icons the item names through its
// IconThemePath: the application's drawings as icons of that theme.

#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/tray/tray_image.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// The drawing's name in the theme: `<application>-<id>`, and for a monochrome drawing the
// "-symbolic" ending by which hosts that draw themed icons know to recolour it in their bar's
// text colour.
std::string theme_icon_name(std::string_view application, const Drawing& drawing);

// Writes the drawings under their theme names, monochrome ones in `monochrome_ink` (hosts that
// recolour them replace it, those that draw them as they are show it), and returns the absolute
// path to hand to hosts: `<application>/icons` in $XDG_RUNTIME_DIR, else in the user's cache
// directory. Every folder of that path from `<application>` on is created and opened without following links and
// must be this user's and closed to others (0700); where one is not, or no absolute base is known,
// the icons go to a fresh private folder instead. Icons already there are rewritten: they may be
// another version's, or the bar's colours may have changed.
Result<std::string> write_icon_theme(const std::vector<Drawing>& drawings, std::string_view application,
                                     Rgb monochrome_ink);

}  // namespace vantorel::shell::gtk
