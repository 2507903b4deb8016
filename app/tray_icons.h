#pragma once

// The four tray images, 44 x 44 RGBA each, all showing an open raised hand. They are drawn once,
// on first use, and live for the whole program. Each carries the same picture as a drawing too.

#include <string_view>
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

// The four images, for a tray that prepares them all up front.
const std::vector<shell::Image>& tray_icon_images();

// The SVG text of the drawing with this id, compiled in from app/icons; empty for an unknown id.
std::string_view tray_icon_svg(std::string_view id);

}  // namespace vantorel::app
