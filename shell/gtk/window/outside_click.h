#pragma once

// A click outside a popover on a layer surface. The compositor may keep the keyboard with such a
// surface however the person clicks elsewhere (sway before 1.9 does), so no focus-out ever comes.
// A clear, click-taking surface on the top layer, under the popover on the overlay layer and over
// every window, catches the click and tells the popover it lost the focus, as a menu's click
// outside it does. Separate layers keep the order whatever a compositor does within one layer.

#include <gtk/gtk.h>

namespace vantorel::shell::gtk {

// Puts the catcher under `popover` until it is next hidden. Call before the popover is shown.
void catch_outside_click(GtkWindow* popover);

}  // namespace vantorel::shell::gtk
