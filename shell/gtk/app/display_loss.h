#pragma once

// The X display going away (the session ends, the server dies) would otherwise end the process
// at once from inside the X library, skipping the application's exit.

#include <functional>

namespace vantorel::shell::gtk {

// From now on, losing the connection to the display runs `finish` on the thread that noticed it
// (the main thread) and then ends the process with status 0. `finish` must not touch the display.
void on_display_loss(std::function<void()> finish);

}  // namespace vantorel::shell::gtk
