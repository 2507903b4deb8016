// Identity and the two window definitions, assembled into the record the platform layer builds the
// application from.

#include "config/config.h"
#include "config/icon.h"

namespace vantorel::config {

namespace {

constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};
constexpr std::array<std::uint8_t, 4> kPanelBlack = {0, 0, 0, 255};

// The panel window holds the 380 x 540 panel and, in room around it, the panel's shadow: 10 px
// above, 16 px at each side and 22 px below. The window draws the shadow and the page only the
// panel; shown alone, in a larger view, the page leaves the same room and draws the shadow itself.
constexpr shell::FramedCard kPanelCard{.top = 10, .side = 16, .bottom = 22, .radius = 12};
constexpr int kPanelWidth = 380 + 2 * kPanelCard.side;
constexpr int kPanelHeight = 540 + kPanelCard.top + kPanelCard.bottom;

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
          // The panel's own black: the view covers only the panel.
          .background = kPanelBlack,
          .card = kPanelCard};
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
          .background = kClear,
          .overlay = true,
          .card = std::nullopt};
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
          .icon = {kIconSize, kIconSize, default_icon_rgba(), {}},
          // The pages (web/app.js, web/pointer.js) reach the bridge as window.__VANTOREL__.
          .scheme = std::string(kProductName),
          .page_global = "__VANTOREL__",
          .restart_variable = "VANTOREL_RESTART_HISTORY"};
}

}  // namespace vantorel::config
