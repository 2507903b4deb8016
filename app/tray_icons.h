#pragma once

// The four tray images, 44 x 44 RGBA each, all showing an open raised hand. They are drawn once,
// on first use, and live for the whole program. Each is also an icon of the tray's theme, by name.

#include <vector>

#include "shell/shell.h"

namespace vantorel::app {

inline constexpr int kTrayIconSize = 44;

// A full-size black hand, dimmed: the state is not known yet, or nothing is paired.
const shell::Image& tray_icon_default();
// A full-size black hand: the daemon is idle.
const shell::Image& tray_icon_idle();
// The black hand waving, with motion arcs on both sides: an agent is working.
const shell::Image& tray_icon_working();
// A white hand on a red-orange rounded square, in full colour: an agent controls the computer.
const shell::Image& tray_icon_control();

// The four images as SVG icons, under the names the images carry.
const std::vector<shell::ThemeIcon>& tray_icon_theme();

}  // namespace vantorel::app
