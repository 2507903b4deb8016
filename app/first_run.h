#pragma once

// On the first launch the app starts at login, from then on only the user's choice changes that;
// and it shows the person where it lives.

#include <filesystem>

#include "shell/shell.h"

namespace vantorel::app {

// Whether the app has never run with this data directory before. Writes the `launched` marker,
// so the answer is yes only once. A data directory that holds `login-item`, written by every first
// launch before this marker existed, has seen a launch. A marker that cannot be written means
// the answer is yes again next time.
bool first_launch(const std::filesystem::path& data_dir);

// Enables start at login and writes the `login-item` marker into `data_dir` when the marker is
// missing. Every failure is ignored; without a marker the next launch tries again.
void enable_login_item_on_first_run(shell::Autostart& autostart, const std::filesystem::path& data_dir);

}  // namespace vantorel::app
