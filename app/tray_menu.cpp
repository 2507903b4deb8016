/*
 * Builds the menu with its status and stop items disabled; apply_status later relabels the first
 * and enables the second when busy.
 */
#include "app/tray_menu.h"

namespace vantorel::app {

std::vector<shell::MenuEntry> tray_menu_entries() {
  return {
      {kStatusItem, "Starting\u2026", false, false},
      {kStopItem, "Stop everything", false, false},
      {"", "", true, true},
      {kOpenItem, "Open vantorel\u2026", true, false},
      {"", "", true, true},
      {kQuitItem, "Quit vantorel", true, false},
  };
}

}  // namespace vantorel::app
