#pragma once

// Tells a page that the desktop asks for high contrast where the engine does not: with GTK's
// HighContrast themes the engine does not report `prefers-contrast: more`, so the page's root
// element gets the class `contrast-more` before any of its scripts run.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantorel::shell::gtk {

// Whether this GTK theme name is one of the high-contrast themes.
bool is_high_contrast_theme(const char* theme_name);

// Adds the hint to every page loaded with `manager` when GTK's theme is high contrast now.
void hint_high_contrast(WebKitUserContentManager* manager, GtkSettings* settings);

}  // namespace vantorel::shell::gtk
