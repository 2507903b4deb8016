#include "app/tray_status.h"

#include "app/tray_icons.h"
#include "app/tray_menu.h"
#include "config/config.h"

namespace vantorel::app {
namespace {

std::string label_for(const std::string& state, std::size_t count) {
  if (state == "idle") return "Connected \u00b7 nothing running";
  if (state == "working") {
    return count == 1 ? "An agent is working here" : std::to_string(count) + " things running for agents";
  }
  if (state == "paused") return "Agents are paused";
  if (state == "offline") return "Offline: reconnecting\u2026";
  if (state == "sharing") return "Your screen is shared";
  if (state == "controlling") return "An agent is controlling this " + std::string(config::kMachineWord);
  if (state == "unpaired") return "Not paired yet";
  if (state == "unavailable") return "vord isn't running";
  return "Starting\u2026";
}

// A member of an object record; null for a missing member or a record that is not an object.
const nlohmann::json* member(const nlohmann::json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  const auto found = record.find(name);
  return found == record.end() ? nullptr : &*found;
}

const shell::Image& image_of(TrayImage image) {
  switch (image) {
    case TrayImage::Idle:
      return tray_icon_idle();
    case TrayImage::Working:
      return tray_icon_working();
    case TrayImage::Control:
      return tray_icon_control();
    case TrayImage::Default:
      break;
  }
  return tray_icon_default();
}

}  // namespace

TrayView tray_view_for(const nlohmann::json& record) {
  TrayView view;
  const auto* state = member(record, "state");
  view.state = state && state->is_string() ? state->get<std::string>() : "starting";
  const auto* activity = member(record, "activity");
  const std::size_t count = activity && activity->is_array() ? activity->size() : 0;
  view.busy = count > 0;
  view.label = label_for(view.state, count);
  // The app's own state for a daemon it cannot keep running: the record says why, and where the
  // log is. The log's place never changes while the app runs, so the key need not hold it.
  const auto* problem = view.state == "unavailable" ? member(record, "problem") : nullptr;
  const auto* summary = problem ? member(*problem, "summary") : nullptr;
  const auto* log = problem ? member(*problem, "log") : nullptr;
  if (summary && summary->is_string()) view.label = summary->get<std::string>();
  view.tooltip = std::string(config::kProductName) + " \u00b7 " + view.label;
  if (log && log->is_string()) view.tooltip += " \u00b7 see " + log->get<std::string>();
  if (view.state == "idle") {
    view.image = TrayImage::Idle;
  } else if (view.state == "working") {
    view.image = TrayImage::Working;
  } else if (view.state == "sharing" || view.state == "controlling") {
    view.image = TrayImage::Control;
    view.is_template = false;
  }
  view.key = view.state + "|" + view.label + "|" + (view.busy ? "true" : "false");
  return view;
}

void apply_status(shell::App& app, Ui& ui, const nlohmann::json& record) {
  // Converted here, off the main loop. A page busy with a status gets only the newest one after it,
  // and a page that starts listening gets the latest at once.
  app.emit("status", shell::payload_text(record), {.merges = true, .retained = true});
  TrayView view = tray_view_for(record);

  std::lock_guard lock(ui.last_applied_mutex);
  if (ui.last_applied == view.key) return;
  ui.last_applied = view.key;
  // Posting under the lock keeps the main loop's order equal to the order of the keys; posting
  // never waits, so the lock is never held while the main loop works.
  app.post([&app, &ui, view = std::move(view)] {
    if (ui.status_item) ui.status_item->set_text(view.label);
    if (ui.stop_item) ui.stop_item->set_enabled(view.busy);
    if (auto* tray = app.tray(kTrayId)) {
      tray->set_image(image_of(view.image));
      tray->set_template(view.is_template);
      tray->set_tooltip(view.tooltip);
      // Hosts that can draw attention to an item do so while an agent has the pointer and keys.
      tray->set_needs_attention(view.state == "controlling");
    }
    if (ui.state_shown) ui.state_shown(view.state);
  });
}

}  // namespace vantorel::app
