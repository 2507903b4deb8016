#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/grants.h"

namespace vantorel::config {
namespace {

TEST(Grants, GroupsHoldTheExpectedNumberOfCommands) {
  const std::map<std::string, std::size_t> expected = {
      {"application", 8}, {"events", 4}, {"images", 5},    {"menus", 22},   {"paths", 8},
      {"resources", 1},   {"tray", 12},  {"web views", 4}, {"windows", 28},
  };
  std::map<std::string, std::size_t> counts;
  std::set<std::string_view> all;
  for (const auto& group : grant_groups()) {
    counts[std::string(group.name)] = group.commands.size();
    for (auto command : group.commands) {
      EXPECT_TRUE(all.insert(command).second) << "granted twice: " << command;
    }
  }
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(all.size(), 92u);
}

TEST(Grants, EveryGroupUsesOneCommandPrefix) {
  const std::map<std::string, std::string> prefix = {
      {"application", "app:"}, {"events", "event:"},      {"images", "image:"},
      {"menus", "menu:"},      {"paths", "path:"},        {"resources", "resources:"},
      {"tray", "tray:"},       {"web views", "webview:"}, {"windows", "window:"},
  };
  for (const auto& group : grant_groups()) {
    const std::string& expected = prefix.at(std::string(group.name));
    for (auto command : group.commands) {
      EXPECT_TRUE(command.starts_with(expected) && command.size() > expected.size()) << group.name << ": " << command;
    }
  }
}

TEST(Grants, EveryGrantedCommandIsAllowedInBothWindowsOnly) {
  for (const auto& group : grant_groups()) {
    for (auto command : group.commands) {
      EXPECT_TRUE(permits(command, "panel")) << command;
      EXPECT_TRUE(permits(command, "pointer")) << command;
      // Labels must match exactly: these vary a real one by case, a trailing space or an extra
      // character, or name something else altogether.
      for (const char* label : {"", "main", "Panel", "panel ", "pointer2", "webview"}) {
        EXPECT_FALSE(permits(command, label)) << command << " in '" << label << "'";
      }
    }
  }
}

TEST(Grants, TableOfCommandsAndWindows) {
  struct Case {
    std::string_view command;
    std::string_view label;
    bool allowed;
  };
  // The refused entries matter as much as the allowed ones, since the loops over the table can't
  // notice a command that should not be in it. The entry with length 13 is the 12 characters of
  // "event:listen" plus a NUL, which must not be cut off before the comparison.
  const Case cases[] = {
      {"app:name", "panel", true},
      {"app:version", "pointer", true},
      {"app:identifier", "panel", true},
      {"app:framework_version", "pointer", true},
      {"event:listen", "panel", true},
      {"event:listen", "pointer", true},
      {"event:unlisten", "pointer", true},
      {"event:emit_to", "panel", true},
      {"window:title", "panel", true},
      {"window:cursor_position", "pointer", true},
      {"window:current_monitor", "panel", true},
      {"window:toggle_maximize", "panel", true},
      {"webview:toggle_devtools", "pointer", true},
      {"menu:set_as_windows_menu_for_nsapp", "panel", true},
      {"tray:set_show_menu_on_left_click", "pointer", true},
      {"path:is_absolute", "panel", true},
      {"resources:close", "pointer", true},
      {"image:from_path", "panel", true},
      // Anything that shows, hides, moves, resizes, focuses, closes or creates.
      {"window:show", "panel", false},
      {"window:hide", "pointer", false},
      {"window:close", "panel", false},
      {"window:set_position", "pointer", false},
      {"window:set_size", "panel", false},
      {"window:set_focus", "panel", false},
      {"window:set_ignore_cursor_events", "pointer", false},
      {"window:create", "panel", false},
      {"webview:create", "panel", false},
      {"webview:set_position", "pointer", false},
      {"webview:set_size", "panel", false},
      // The helpers' commands are granted nowhere.
      {"positioner:move_window", "panel", false},
      {"positioner:set_tray_icon_state", "pointer", false},
      {"autostart:enable", "panel", false},
      {"autostart:is_enabled", "pointer", false},
      // Unknown names, near misses and the application's own commands, which are not built-ins.
      {"", "panel", false},
      {"app:", "panel", false},
      {"APP:NAME", "panel", false},
      {"app:name ", "panel", false},
      {std::string_view("event:listen\0", 13), "panel", false},
      {"status", "panel", false},
      {"quit", "pointer", false},
      // Unknown windows.
      {"event:listen", "", false},
      {"event:listen", "settings", false},
      {"app:name", "PANEL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permits(c.command, c.label), c.allowed) << c.command << " in '" << c.label << "'";
  }
}

}  // namespace
}  // namespace vantorel::config
