#pragma once

// On the first launch the app starts at login; from then on only the user's choice changes that.

#include <filesystem>

#include "shell/shell.h"

namespace vantorel::app {

// Enables start at login and writes the `login-item` marker into `data_dir` when the marker is
// missing. Every failure is ignored; without a marker the next launch tries again.
void enable_login_item_on_first_run(shell::Autostart& autostart,
                                    const std::filesystem::path& data_dir);

}  // namespace vantorel::app
