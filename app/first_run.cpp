#include "app/first_run.h"

#include <fstream>
#include <system_error>

namespace vantorel::app {

bool first_launch(const std::filesystem::path& data_dir) {
  const auto marker = data_dir / "launched";
  std::error_code ignored;
  if (std::filesystem::exists(marker, ignored)) return false;
  const bool before = std::filesystem::exists(data_dir / "login-item", ignored);
  std::filesystem::create_directories(data_dir, ignored);
  std::ofstream{marker};
  return !before;
}

void enable_login_item_on_first_run(shell::Autostart& autostart, const std::filesystem::path& data_dir) {
  const auto marker = data_dir / "login-item";
  std::error_code ignored;
  if (std::filesystem::exists(marker, ignored)) return;
  (void)autostart.enable();
  std::filesystem::create_directories(data_dir, ignored);
  std::ofstream{marker};
}

}  // namespace vantorel::app
