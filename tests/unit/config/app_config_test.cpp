#include <array>
#include <set>

#include <gtest/gtest.h>

#include "config/config.h"

namespace vantorel::config {
namespace {

// Returns a reference into config, which must outlive it.
const shell::WindowDefinition& window(const shell::AppConfig& config, std::string_view label) {
  for (const auto& definition : config.windows) {
    if (definition.label == label) return definition;
  }
  ADD_FAILURE() << "no window " << label;
  // ADD_FAILURE does not stop the test, so the caller still needs a valid object; a static one
  // outlives the call.
  static const shell::WindowDefinition none;
  return none;
}

TEST(AppConfig, Identity) {
  auto config = app_config();
  EXPECT_EQ(config.product_name, "vantorel");
  EXPECT_EQ(config.version, VANTOREL_VERSION);
  EXPECT_EQ(config.identifier, kIdentifier);
}

TEST(AppConfig, DefinesThePanelAndThePointerWindow) {
  auto config = app_config();
  ASSERT_EQ(config.windows.size(), 2u);
  const std::array<std::uint8_t, 4> clear = {0, 0, 0, 0};

  const auto& panel = window(config, "panel");
  EXPECT_EQ(panel.page, "index.html");
  EXPECT_EQ(panel.title, "vantorel");
  // A 380 x 540 panel with room for its shadow around it.
  EXPECT_EQ(panel.width, 412);
  EXPECT_EQ(panel.height, 572);
  EXPECT_FALSE(panel.resizable);
  EXPECT_TRUE(panel.focused);
  EXPECT_FALSE(panel.overlay);
  // The window draws the shadow in the room; the view, over the panel's black, covers the rest.
  ASSERT_TRUE(panel.card.has_value());
  EXPECT_EQ(panel.width - 2 * panel.card->side, 380);
  EXPECT_EQ(panel.height - panel.card->top - panel.card->bottom, 540);
  EXPECT_EQ(panel.card->radius, 12);
  EXPECT_EQ(panel.background, (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

  const auto& pointer = window(config, "pointer");
  EXPECT_EQ(pointer.page, "pointer.html");
  EXPECT_EQ(pointer.title, "vantorel pointer");
  EXPECT_EQ(pointer.width, 400);
  EXPECT_EQ(pointer.height, 300);
  EXPECT_FALSE(pointer.resizable);
  EXPECT_FALSE(pointer.focused);
  EXPECT_TRUE(pointer.overlay);
  EXPECT_FALSE(pointer.card.has_value());
  EXPECT_EQ(pointer.background, clear);

  for (const auto* definition : {&panel, &pointer}) {
    SCOPED_TRACE(definition->label);
    EXPECT_TRUE(definition->transparent);
    EXPECT_FALSE(definition->visible);
    EXPECT_FALSE(definition->decorations);
    EXPECT_TRUE(definition->always_on_top);
    EXPECT_TRUE(definition->skip_taskbar);
    // The page a window loads must be one the scheme serves.
    EXPECT_EQ(config.serve_asset("/" + definition->page).status, 200);
  }
}

TEST(AppConfig, HandsOnTheSchemeHandlerAndTheGrants) {
  auto config = app_config();
  // Stops here if either is unset, as the lines below call both.
  ASSERT_TRUE(config.serve_asset && config.permits);
  EXPECT_EQ(config.serve_asset("/index.html").body, serve_asset("/index.html").body);
  EXPECT_EQ(config.serve_asset("/nothing").status, 404);
  EXPECT_TRUE(config.permits("event:listen", "pointer"));
  EXPECT_FALSE(config.permits("window:hide", "panel"));
}

TEST(AppConfig, DefaultIconIsA32PixelOpaqueSquareWithRoundedCorners) {
  auto config = app_config();
  const auto& rgba = config.icon.rgba;
  ASSERT_EQ(config.icon.width, 32);
  ASSERT_EQ(config.icon.height, 32);
  // 32 * 32 pixels of 4 bytes each.
  ASSERT_EQ(rgba.size(), 4096u);
  // Pixels are stored row by row with alpha last: (31, 31) is byte (31 * 32 + 31) * 4 + 3 = 4095,
  // the final one.
  auto alpha = [&](int x, int y) { return rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  // Not one flat colour: something is drawn on the square.
  std::set<std::array<std::uint8_t, 3>> colours;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Skips partly transparent edge pixels, whose blended shades would raise the count without
    // anything being drawn.
    if (rgba[i + 3] == 255) {
      colours.insert({rgba[i], rgba[i + 1], rgba[i + 2]});
    }
  }
  EXPECT_GE(colours.size(), 3u);
}

}  // namespace
}  // namespace vantorel::config
