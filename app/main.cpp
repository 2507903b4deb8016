#include "app/application.h"
#include "config/config.h"
#include "shell/gtk/app/gtk_app.h"

int main() {
  // Detached threads (supervisor, poller, pointer feed, commands, the tray's stop item) use the
  // application's state until the process ends, so it is never destroyed.
  auto* application = new vantorel::app::Application;
  vantorel::shell::gtk::run_to_exit(vantorel::config::app_config(), application->hooks());
}
