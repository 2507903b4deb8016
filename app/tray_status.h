#pragma once

// Turns a status record into what the tray shows, and shows it.

#include <string>

#include <nlohmann/json.hpp>

#include "app/ui_state.h"
#include "shell/shell.h"

namespace vantorel::app {

enum class TrayImage { Default, Idle, Working, Control };

struct TrayView {
  std::string state;    // the record's state, or "starting"; "unavailable" carries a "problem"
  std::string label;    // first line of the menu
  std::string tooltip;  // "vantorel · " and the label, and where the log is when it says a failure
  bool busy = false;    // something is running: the stop item is enabled
  TrayImage image = TrayImage::Default;
  bool is_template = true;
  std::string key;  // equal keys show the same tray
};

TrayView tray_view_for(const nlohmann::json& record);

// Sends the record to every page as the `status` event and, when the tray's content would change,
// hands the tray changes to the main loop in order. Any thread; never waits for the main loop.
void apply_status(shell::App& app, Ui& ui, const nlohmann::json& record);

}  // namespace vantorel::app
