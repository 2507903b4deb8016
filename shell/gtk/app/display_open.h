#pragma once

// Opens the display: finds out what the session offers, chooses the backend (backend_choice.h),
// and initialises GTK on it.

#include "shell/gtk/app/backend_choice.h"

namespace vantorel::shell::gtk {

// Before any other GTK call. Prints the choice's note, if any, on standard error.
Result<BackendChoice> open_display();

}  // namespace vantorel::shell::gtk
