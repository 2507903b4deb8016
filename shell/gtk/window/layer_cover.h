#pragma once

// A layer surface over the whole of its output, bars included: pushed aside by no bar's zone and
// never given the keyboard. The window must already be a layer surface.

#include <gtk/gtk.h>

namespace vantorel::shell::gtk {

void cover_output(GtkWindow* window);

}  // namespace vantorel::shell::gtk
