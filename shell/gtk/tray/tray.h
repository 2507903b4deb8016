#pragma once

// The tray icon: a StatusNotifierItem with a com.canonical.dbusmenu menu unless only an XEmbed tray
// is there, which gets a status icon with the same behaviour. With no tray at all, one line on
// standard error says so, and the item waits for a StatusNotifierItem host.

#include <memory>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

// Whether a tray is there to show an icon: a StatusNotifierItem host or an XEmbed tray. Main
// thread only, after gtk_init.
bool tray_host_present();

// Main thread only, after gtk_init. The icon stays until the returned object is destroyed.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(TraySpec spec);

// A click the tray reports at `icon` (its rectangle, or the click point), the icon's place judged
// with the pointer and the monitors as they are now. Main thread only.
TrayClick click_at(TrayClick::Button button, const Rect& icon);

}  // namespace vantorel::shell::gtk
