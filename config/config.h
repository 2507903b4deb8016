#pragma once

// What is compiled in besides code: identity, window definitions, the embedded pages, the content
// security policy and the grants of the built-in commands.

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vantorel::config {

inline constexpr std::string_view kProductName = "vantorel";
inline constexpr std::string_view kIdentifier = "app.vantorel.desktop";
inline constexpr std::string_view kDescription = "The desktop application that shows what agents do on this computer.";
inline constexpr std::string_view kPanelLabel = "panel";
inline constexpr std::string_view kPointerLabel = "pointer";

// What the tray's texts call the computer, as people on this build's platform call it.
#if defined(__APPLE__)
inline constexpr std::string_view kMachineWord = "Mac";
#elif defined(_WIN32)
inline constexpr std::string_view kMachineWord = "PC";
#else
inline constexpr std::string_view kMachineWord = "computer";
#endif

// The whole configuration record the platform layer builds the application from.
shell::AppConfig app_config();

// The decompressed bytes of an embedded asset ("/index.html"), or nothing for an unknown path.
std::optional<std::string> read_asset(std::string_view path);
// Content type by file extension.
std::string_view content_type_for(std::string_view path);
// The Content-Security-Policy header value sent with every HTML page.
std::string content_security_policy();
// The application scheme's answer for a path: HTML carries the policy header, other assets none.
shell::SchemeResponse serve_asset(const std::string& path);
// Whether a page in the window `label` may call the built-in command `command`.
bool permits(std::string_view command, std::string_view label);

}  // namespace vantorel::config
