#pragma once

// The tray menu: a status line, "Stop everything", "Open vantorel…" and "Quit vantorel".

#include <vector>

#include "shell/shell.h"

namespace vantorel::app {

inline constexpr char kTrayId[] = "main";
inline constexpr char kStatusItem[] = "status";
inline constexpr char kStopItem[] = "stop";
inline constexpr char kOpenItem[] = "open";
inline constexpr char kQuitItem[] = "quit";

std::vector<shell::MenuEntry> tray_menu_entries();

}  // namespace vantorel::app
