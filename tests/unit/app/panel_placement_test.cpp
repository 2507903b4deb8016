#include "app/panel_placement.h"

#include <gtest/gtest.h>

namespace vantorel::app {
namespace {

using Edge = shell::TrayAnchor::Edge;

shell::Monitor screen(shell::Rect geometry, shell::Rect work, double scale = 1.0) { return {geometry, work, scale}; }

const shell::Rect kScreen{0, 0, 1280, 800};
const shell::Monitor kTopBar = screen(kScreen, {0, 24, 1280, 776});
const shell::Monitor kNoWorkArea = screen(kScreen, kScreen);
const shell::Monitor kBottomBar = screen(kScreen, {0, 0, 1280, 756});
const shell::Monitor kLeftBar = screen(kScreen, {48, 0, 1232, 800});
const shell::Monitor kRightBar = screen(kScreen, {0, 0, 1232, 800});
const shell::Monitor kSecond = screen({1280, 0, 1920, 1080}, {1280, 30, 1920, 1050});
const shell::Monitor kScale2 = screen({0, 0, 2560, 1600}, {0, 0, 2560, 1600}, 2.0);

shell::TrayAnchor anchor(shell::Point point, Edge edge, int reach, const shell::Monitor& monitor) {
  return {point, edge, reach, monitor};
}

struct Case {
  const char* name;
  std::vector<shell::Monitor> monitors;
  std::optional<shell::TrayAnchor> anchor;
  shell::Point corner;
  Edge edge;
  shell::Size panel{380, 540};
};

TEST(PanelPlacementTest, NextToTheBarAtTheIconInsideTheMonitor) {
  const Case cases[] = {
      {"in a known top bar", {kTopBar}, anchor({600, 12}, Edge::Top, 25, kTopBar), {410, 24}, Edge::Top},
      {"near the right end", {kTopBar}, anchor({1212, 12}, Edge::Top, 24, kTopBar), {900, 24}, Edge::Top},
      {"at the pointer read at the click", {kTopBar}, anchor({700, 10}, Edge::Top, 21, kTopBar), {510, 24},
       Edge::Top},
      {"no work area: a bar of the assumed thickness", {kNoWorkArea}, anchor({600, 12}, Edge::Top, 25, kNoWorkArea),
       {410, 40}, Edge::Top},
      {"no work area: an icon reaching deeper makes the bar thicker", {kNoWorkArea},
       anchor({600, 30}, Edge::Top, 61, kNoWorkArea), {410, 61}, Edge::Top},
      {"a known bar: at its left end the panel stays on the monitor", {kTopBar},
       anchor({10, 12}, Edge::Top, 25, kTopBar), {0, 24}, Edge::Top},
      {"no work area: a bottom bar at least as thick as the icon reaches", {kNoWorkArea},
       anchor({1024, 774}, Edge::Bottom, 50, kNoWorkArea), {834, 210}, Edge::Bottom},
      {"bottom bar", {kBottomBar}, anchor({640, 790}, Edge::Bottom, 19, kBottomBar), {450, 216}, Edge::Bottom},
      {"left bar", {kLeftBar}, anchor({20, 400}, Edge::Left, 41, kLeftBar), {48, 130}, Edge::Left},
      {"right bar, near the bottom", {kRightBar}, anchor({1260, 700}, Edge::Right, 39, kRightBar), {852, 260},
       Edge::Right},
      {"no anchor: top-right under the bar", {kTopBar}, std::nullopt, {900, 24}, Edge::Top},
      {"no anchor, the only bar at the bottom", {kBottomBar}, std::nullopt, {900, 216}, Edge::Bottom},
      {"second monitor with its own bar", {kTopBar, kSecond}, anchor({3000, 15}, Edge::Top, 31, kSecond),
       {2810, 30}, Edge::Top},
      {"scale 2 without a work area", {kScale2}, anchor({1200, 20}, Edge::Top, 41, kScale2), {820, 80}, Edge::Top,
       {760, 1080}},
      {"a panel taller than the free area keeps clear of the bar", {screen({0, 0, 1280, 500}, {0, 24, 1280, 476})},
       anchor({600, 10}, Edge::Top, 21, screen({0, 0, 1280, 500}, {0, 24, 1280, 476})), {410, 24}, Edge::Top},
  };
  for (const Case& c : cases) {
    auto placement = place_panel({c.monitors.front(), c.monitors, c.anchor, c.panel});
    ASSERT_TRUE(placement) << c.name;
    EXPECT_EQ(placement->corner.x, c.corner.x) << c.name;
    EXPECT_EQ(placement->corner.y, c.corner.y) << c.name;
    EXPECT_EQ(static_cast<int>(placement->edge), static_cast<int>(c.edge)) << c.name;
  }
}

TEST(PanelPlacementTest, TheCornerTheIconIsAtAndTheMonitorGoWithThePlace) {
  auto left = place_panel({kTopBar, {kTopBar}, anchor({100, 10}, Edge::Top, 21, kTopBar), {380, 540}});
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->right);
  auto right = place_panel({kTopBar, {kTopBar, kSecond}, anchor({3100, 10}, Edge::Top, 21, kSecond), {380, 540}});
  ASSERT_TRUE(right);
  EXPECT_TRUE(right->right);
  EXPECT_EQ(right->monitor.x, 1280);
  EXPECT_EQ(right->monitor.width, 1920);
}

TEST(PanelPlacementTest, WithoutAnAnchorOrAMonitorThereIsNoPlace) {
  EXPECT_FALSE(place_panel({std::nullopt, {}, std::nullopt, {380, 540}}));
}

}  // namespace
}  // namespace vantorel::app
