#pragma once

// The application's life from launch to exit: set-up on the main loop, the tray and its menu, the
// three background threads, and the daemon shutdown when the application exits.

#include <atomic>

#include "app/control_notice.h"
#include "app/panel.h"
#include "app/ui_state.h"
#include "daemon/vord_state.h"
#include "shell/shell.h"

namespace vantorel::app {

class Application {
 public:
  // The commands, the set-up step and the run-event handler the platform layer runs.
  shell::Hooks hooks();

 private:
  Result<void> setup(shell::App& app);
  // The tray icon and its menu; the status and stop items are kept to follow the daemon.
  Result<void> create_tray(shell::App& app);
  void on_event(shell::App& app, shell::RunEvent event);
  void on_menu(shell::App& app, const std::string& id);
  void on_tray(shell::App& app, const shell::TrayClick& click);
  void stop_everything(shell::App& app);
  // The first launch ever: the panel opens where the app lives, and a desktop without a tray is
  // told what would show its icon.
  void welcome(shell::App& app);
  Result<void> start_background_threads(shell::App& app);

  daemon::Vord vord_;
  Ui ui_;
  TrayPosition tray_position_;
  Panel panel_{ui_, tray_position_};
  ControlNotice control_notice_{[this](shell::App& app) { stop_everything(app); }};
  // Set once set-up has run; commands that need the application wait for it.
  std::atomic<shell::App*> app_{nullptr};
  // While a stop asked from the tray waits for the daemon, another is not sent.
  std::atomic<bool> stopping_{false};
};

}  // namespace vantorel::app
