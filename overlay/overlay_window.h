#pragma once

// The window `pointer`: a transparent layer over the whole primary monitor that never takes a
// click, a key press or the focus, on which the overlay page draws the agent's hand.

#include "shell/shell.h"

namespace vantorel::overlay {

class OverlayWindow {
 public:
  // Main thread, once at start-up. Covers the primary monitor, makes the window click-through and
  // an overlay layer, and keeps it from assistive technology, which has nothing to read in a
  // drawing of the hand; leaves it off screen. A refused overlay is said in one line on standard
  // error; every other failure skips only what depends on it. Returns whether the hand can be shown
  // on this desktop.
  static bool setup(shell::App& app);

  // Any thread. Queues bringing the overlay to the front (true) or taking it away (false) on the
  // main loop and returns at once. Queued calls take effect in order.
  static void set_shown(shell::App& app, bool shown);

  // Main thread. What `set_shown` queues, for callers already on the main loop.
  static void apply_shown(shell::App& app, bool shown);
};

}  // namespace vantorel::overlay
