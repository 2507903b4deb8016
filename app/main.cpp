#include <cstdio>

#include "app/application.h"
#include "config/config.h"
#include "shell/gtk/gtk_app.h"

int main() {
  vantorel::app::Application application;
  auto exit_code = vantorel::shell::gtk::run(vantorel::config::app_config(), application.hooks());
  if (!exit_code) {
    std::fprintf(stderr, "vantorel couldn't start: %s\n", exit_code.error().c_str());
    return 1;
  }
  return exit_code.value();
}
