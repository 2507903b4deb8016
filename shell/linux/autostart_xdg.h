#pragma once

// Start at login on XDG desktops: an entry in the user's autostart directory that launches the
// program. Plain files only, so it works and is testable without a display.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vantorel::shell::linux_os {

class XdgAutostart final : public Autostart {
 public:
  // `executable` is what the entry starts; without one, enabling fails.
  XdgAutostart(std::string product_name, std::optional<std::filesystem::path> executable);

  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;

  // ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/<product>.desktop, read from the environment now.
  Result<std::filesystem::path> entry_path() const;

 private:
  std::string product_name_;
  std::optional<std::filesystem::path> executable_;
};

// The entry's text for a product and the executable it starts.
std::string autostart_entry(std::string_view product_name, const std::string& executable);

// One argument of an Exec key, quoted and escaped so that launchers read back exactly `arg`.
std::string desktop_exec_arg(std::string_view arg);

}  // namespace vantorel::shell::linux_os
