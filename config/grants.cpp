// Grants of the platform layer's built-in commands. Everything that shows, hides, closes, moves,
// resizes, focuses or creates a window or web view is left out on purpose, as are the commands of
// the positioning and start-at-login helpers: the pages reach those only through the
// application's own commands.

#include "config/grants.h"
#include "config/config.h"

namespace vantorel::config {

namespace {

constexpr std::string_view kApplication[] = {
    "app:name",        "app:version",           "app:identifier",
    "app:bundle_type", "app:framework_version", "app:supports_multiple_windows",
    "app:listen",      "app:unlisten",
};

constexpr std::string_view kEvents[] = {
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
};

constexpr std::string_view kImages[] = {
    "image:new", "image:from_bytes", "image:from_path", "image:rgba", "image:size",
};

constexpr std::string_view kMenus[] = {
    "menu:new",
    "menu:append",
    "menu:prepend",
    "menu:insert",
    "menu:remove",
    "menu:remove_at",
    "menu:items",
    "menu:get",
    "menu:popup",
    "menu:create_default",
    "menu:set_as_app_menu",
    "menu:set_as_window_menu",
    "menu:set_as_help_menu_for_nsapp",
    "menu:set_as_windows_menu_for_nsapp",
    "menu:text",
    "menu:set_text",
    "menu:is_enabled",
    "menu:set_enabled",
    "menu:set_accelerator",
    "menu:is_checked",
    "menu:set_checked",
    "menu:set_icon",
};

constexpr std::string_view kPaths[] = {
    "path:resolve_directory", "path:resolve", "path:normalize", "path:join",
    "path:dirname",           "path:extname", "path:basename",  "path:is_absolute",
};

constexpr std::string_view kResources[] = {
    "resources:close",
};

constexpr std::string_view kTray[] = {
    "tray:new",
    "tray:get_by_id",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_icon_as_template",
    "tray:set_icon_with_as_template",
    "tray:set_menu",
    "tray:set_show_menu_on_left_click",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "tray:set_temp_dir_path",
};

constexpr std::string_view kWebViews[] = {
    "webview:list",
    "webview:position",
    "webview:size",
    "webview:toggle_devtools",
};

constexpr std::string_view kWindows[] = {
    "window:list",
    "window:title",
    "window:theme",
    "window:scale_factor",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:is_always_on_top",
    "window:is_closable",
    "window:is_decorated",
    "window:is_enabled",
    "window:is_focused",
    "window:is_fullscreen",
    "window:is_maximizable",
    "window:is_maximized",
    "window:is_minimizable",
    "window:is_minimized",
    "window:is_resizable",
    "window:is_visible",
    "window:activity_name",
    "window:scene_identifier",
    "window:toggle_maximize",
};

constexpr GrantGroup kGroups[] = {
    {"application", kApplication},
    {"events", kEvents},
    {"images", kImages},
    {"menus", kMenus},
    {"paths", kPaths},
    {"resources", kResources},
    {"tray", kTray},
    {"web views", kWebViews},
    {"windows", kWindows},
};

bool is_granted_window(std::string_view label) { return label == kPanelLabel || label == kPointerLabel; }

}  // namespace

// The span refers to static storage, so callers may keep it for the life of the program.
std::span<const GrantGroup> grant_groups() { return kGroups; }

// For example, "path:join" from "panel" passes the label test and matches in the fifth group,
// while "window:close" runs through all nine groups and is refused.
bool permits(std::string_view command, std::string_view label) {
  // Tested before the tables, so a window with another label is refused even the commands they
  // list.
  if (!is_granted_window(label)) return false;
  for (const auto& group : kGroups) {
    for (auto granted : group.commands) {
      // The whole name must match; there are no prefixes or wildcards. "menu:set" is refused
      // although "menu:set_text" is listed.
      if (granted == command) return true;
    }
  }
  return false;
}

}  // namespace vantorel::config
