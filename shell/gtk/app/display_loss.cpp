#include "shell/gtk/app/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace vantorel::shell::gtk {

namespace {

std::function<void()>& finisher() {
  static std::function<void()> finish;
  return finish;
}

// The X library ends the process itself if this returns, so it never does.
int on_io_error(Display*) {
  static bool finishing = false;
  if (!finishing && finisher()) {
    finishing = true;
    finisher()();
  }
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

void on_display_loss(std::function<void()> finish) {
  finisher() = std::move(finish);
  XSetIOErrorHandler(&on_io_error);
}

}  // namespace vantorel::shell::gtk
