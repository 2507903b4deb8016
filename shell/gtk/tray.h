#pragma once

// The tray icon: a StatusNotifierItem with a com.canonical.dbusmenu menu when a watcher is on the
// session bus, else an XEmbed status icon with the same behaviour.

#include <memory>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

// Main thread only, after gtk_init. The icon stays until the returned object is destroyed.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(TraySpec spec);

}  // namespace vantorel::shell::gtk
