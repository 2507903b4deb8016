// Identity and the two window definitions, assembled into the record the platform layer builds the
// application from.

#include "config/config.h"
#include "config/icon.h"

namespace vantorel::config {

namespace {

constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};

// The panel page draws a 380 x 540 panel and, in transparent room around it, the panel's shadow:
// 10 px above, 16 px at each side and 22 px below (the page's style sheet holds the same room).
constexpr int kPanelWidth = 380 + 2 * 16;
constexpr int kPanelHeight = 540 + 10 + 22;

// Both windows start hidden with their pages loading, so the pages already listen when shown.
shell::WindowDefinition panel_window() {
  return {.label = std::string(kPanelLabel),
          .page = "index.html",
          .title = "vantorel",
          .width = kPanelWidth,
          .height = kPanelHeight,
          .resizable = false,
          .focused = true,
          .transparent = true,
          .visible = false,
          .decorations = false,
          .always_on_top = true,
          .skip_taskbar = true,
          .shadow = true,
          .background = kClear};
}

shell::WindowDefinition pointer_window() {
  return {.label = std::string(kPointerLabel),
          .page = "pointer.html",
          .title = "vantorel pointer",
          .width = 400,
          .height = 300,
          .resizable = false,
          .focused = false,
          .transparent = true,
          .visible = false,
          .decorations = false,
          .always_on_top = true,
          .skip_taskbar = true,
          .shadow = false,
          .background = kClear,
          .moves_content = true};
}

}  // namespace

shell::AppConfig app_config() {
  return {.product_name = std::string(kProductName),
          // The project's version in CMakeLists.txt, its one place.
          .version = VANTOREL_VERSION,
          .identifier = std::string(kIdentifier),
          .windows = {panel_window(), pointer_window()},
          .serve_asset = serve_asset,
          .permits = permits,
          .icon = {kIconSize, kIconSize, default_icon_rgba(), {}}};
}

}  // namespace vantorel::config
