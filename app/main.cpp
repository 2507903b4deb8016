#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "config/config.h"
#include "shell/gtk/gtk_app.h"

int main() {
  // Detached threads (supervisor, poller, pointer feed, commands, the tray's stop item) use the
  // application's state until the process ends, so it is never destroyed, and the process ends
  // without running destructors under those threads.
  auto* application = new vantorel::app::Application;
  auto exit_code = vantorel::shell::gtk::run(vantorel::config::app_config(), application->hooks());
  int status = 0;
  if (exit_code) {
    status = exit_code.value();
  } else {
    std::fprintf(stderr, "vantorel couldn't start: %s\n", exit_code.error().c_str());
    status = 1;
  }
  std::fflush(nullptr);
  std::_Exit(status);
}
