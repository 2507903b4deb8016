#pragma once

// The script that gives a matted page the copies of its body that draw its bands
// (shell/gtk/window/matte/matte_bands.js), compiled in: a function of a band's height in pixels.

#include <string_view>

namespace vantorel::shell::gtk {

extern const std::string_view kMatteBandsScript;

}  // namespace vantorel::shell::gtk
