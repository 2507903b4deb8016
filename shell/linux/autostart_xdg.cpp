#include "shell/linux/autostart_xdg.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace vantorel::shell::linux_os {

namespace fs = std::filesystem;

namespace {

// Escapes of the desktop entry's string type, applied to the whole value.
std::string escape_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Whether the entry's main group sets Hidden=true, which launchers treat as deleted.
bool hidden(std::istream& in) {
  bool in_main_group = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      in_main_group = text == "[Desktop Entry]";
      continue;
    }
    const auto eq = text.find('=');
    if (!in_main_group || eq == std::string::npos) continue;
    if (trim(text.substr(0, eq)) == "Hidden" && trim(text.substr(eq + 1)) == "true") return true;
  }
  return false;
}

std::string os_reason(const std::error_code& error) { return error.message(); }

}  // namespace

std::string desktop_exec_arg(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  const bool needs_quotes = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (needs_quotes) quoted += '"';
  for (char c : arg) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a lone % would start a field code
  }
  if (needs_quotes) quoted += '"';
  return escape_value(quoted);
}

std::string autostart_entry(std::string_view product_name, const std::string& executable) {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << escape_value(product_name) << "\n"
      << "Exec=" << desktop_exec_arg(executable)
      << "\n"
      // Session managers skip an entry whose program is gone, as after the package's removal.
      << "TryExec=" << escape_value(executable) << "\n"
      << "X-GNOME-Autostart-enabled=true\n";
  return out.str();
}

XdgAutostart::XdgAutostart(std::string product_name, std::optional<fs::path> executable)
    : product_name_(std::move(product_name)), executable_(std::move(executable)) {}

Result<fs::path> XdgAutostart::entry_path() const {
  fs::path config_home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) {
    config_home = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config_home = fs::path(home) / ".config";
  } else {
    return Error{"neither XDG_CONFIG_HOME nor HOME is set"};
  }
  return config_home / "autostart" / (product_name_ + ".desktop");
}

Result<void> XdgAutostart::enable() {
  return entry_path().and_then([this](const fs::path& path) -> Result<void> {
    if (!executable_) return Error{"couldn't find the program's own executable"};
    std::error_code error;
    const fs::path dir = path.parent_path();
    fs::create_directories(dir, error);
    if (error) return Error{"couldn't create " + dir.string() + ": " + os_reason(error)};

    // Written beside the entry and renamed over it, so a launcher never reads half an entry.
    const fs::path temporary = dir / ("." + product_name_ + ".desktop." + std::to_string(getpid()));
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (out) out << autostart_entry(product_name_, executable_->string());
      if (out) out.close();
      if (!out) {
        const std::error_code write_error(errno, std::generic_category());
        fs::remove(temporary, error);
        return Error{"couldn't write " + temporary.string() + ": " + os_reason(write_error)};
      }
    }
    fs::rename(temporary, path, error);
    if (error) {
      const std::string reason = os_reason(error);
      fs::remove(temporary, error);
      return Error{"couldn't write " + path.string() + ": " + reason};
    }
    return {};
  });
}

Result<void> XdgAutostart::disable() {
  return entry_path().and_then([](const fs::path& path) -> Result<void> {
    std::error_code error;
    fs::remove(path, error);
    if (error) return Error{"couldn't remove " + path.string() + ": " + os_reason(error)};
    return {};
  });
}

Result<bool> XdgAutostart::is_enabled() {
  return entry_path().and_then([](const fs::path& path) -> Result<bool> {
    std::error_code error;
    const bool exists = fs::exists(path, error);
    if (error) return Error{"couldn't read " + path.string() + ": " + os_reason(error)};
    if (!exists) return false;
    std::ifstream in(path);
    if (!in) {
      const std::error_code read_error(errno, std::generic_category());
      return Error{"couldn't read " + path.string() + ": " + os_reason(read_error)};
    }
    return !hidden(in);
  });
}

}  // namespace vantorel::shell::linux_os
