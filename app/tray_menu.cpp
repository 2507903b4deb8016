#include "app/tray_menu.h"

namespace vantorel::app {

std::vector<shell::MenuEntry> tray_menu_entries() {
  const shell::MenuEntry separator = shell::MenuEntry::separator_line();
  return {
      {.id = kStatusItem, .text = "Starting\u2026", .enabled = false},
      {.id = kStopItem, .text = "Stop everything", .enabled = false},
      separator,
      {.id = kOpenItem, .text = "Open vantorel\u2026"},
      separator,
      {.id = kQuitItem, .text = "Quit vantorel"},
  };
}

}  // namespace vantorel::app
