// Reports what reaches the screen: every rectangle of the root window that is drawn (by the
// compositor, or by a window drawing straight to the screen), one line each on standard output,
//
//   damage <CLOCK_MONOTONIC ns> <x> <y> <width> <height>
//
// stamped when the X server's notice is read. Given a window's id (decimal or 0x hex), reports that
// window's own drawing instead, in its coordinates. Prints "ready" once it listens; runs until
// killed.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "base/monotonic_clock.h"

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "damage_watch: cannot open the display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    std::fprintf(stderr, "damage_watch: the X server has no Damage extension\n");
    return 1;
  }
  const Window watched = argc > 1 ? std::strtoul(argv[1], nullptr, 0) : DefaultRootWindow(display);
  XDamageCreate(display, watched, XDamageReportRawRectangles);
  // The server may report the whole window as drawn once the watch begins: that is not a drawing.
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    if (XPending(display) == 0 && poll(&connection, 1, -1) < 0) return 1;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != event_base + XDamageNotify) continue;
      const auto& damage = *reinterpret_cast<XDamageNotifyEvent*>(&event);
      std::printf("damage %lld %d %d %d %d\n", static_cast<long long>(vantorel::monotonic_ns()), damage.area.x,
                  damage.area.y, damage.area.width, damage.area.height);
    }
    std::fflush(stdout);
  }
}
