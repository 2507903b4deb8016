#pragma once

// The six commands the pages call: four that ask the daemon, start at login, and quit.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/shell.h"

namespace vantorel::daemon {

struct CommandContext {
  // One exchange with the daemon (VordClient::request in the app).
  std::function<Result<nlohmann::json>(std::string_view method, std::string_view path,
                                       const std::optional<nlohmann::json>& body)>
      request;
  // Shows a status record in the tray and sends it to the pages.
  std::function<void(const nlohmann::json& record)> apply_status;
  // The start-at-login switch; null while the application is not yet set up.
  std::function<shell::Autostart*()> autostart;
  // Asks the application to exit with code 0.
  std::function<void()> quit;
};

// Why `vord_call` refuses a request, or nothing when it may go to the daemon. A method or path
// with a control character or a space is refused even on an allowed route: it could smuggle a
// second request or a header into the daemon's request line.
std::optional<std::string> vord_call_refusal(std::string_view method, std::string_view path);

std::vector<shell::Command> page_commands(CommandContext context);

}  // namespace vantorel::daemon
