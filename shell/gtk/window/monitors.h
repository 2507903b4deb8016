#pragma once

// Monitors and the pointer in physical pixels (GDK works in logical ones on X11).

#include <optional>
#include <vector>

#include <gdk/gdk.h>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

Monitor to_monitor(GdkMonitor* monitor);
std::optional<Monitor> primary_monitor();
std::vector<Monitor> all_monitors();
// Only X11 tells where the pointer is outside the application's own windows.
std::optional<Point> cursor_position();

}  // namespace vantorel::shell::gtk
