#include "app/control_notice.h"

#include "config/config.h"

namespace vantorel::app {

void ControlNotice::show_state(shell::App& app, const std::string& state) {
  const bool controlling = state == "controlling";
  const bool began = controlling && !in_control_;
  in_control_ = controlling;
  if (!began || hand_shown_) return;
  const std::string machine(config::kMachineWord);
  app.notifier().notify({
      .summary = "An agent is controlling this " + machine,
      .body = "It moves the pointer and types for you. Its pointer can't be shown on this desktop.",
      .actions = {{.id = "stop", .label = "Stop everything"}},
      .on_action =
          [this, &app](const std::string& action) {
            if (action == "stop") stop_everything_(app);
          },
  });
}

}  // namespace vantorel::app
