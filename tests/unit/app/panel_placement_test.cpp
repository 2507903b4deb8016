/*
 * Feeds monitors, a recorded icon and an optional pointer to place_panel and compares the panel's
 * corner and bar edge with numbers worked out by hand. The monitors are shared constants, and a
 * table of cases runs through one loop. Two smaller tests cover the half of the monitor the icon
 * is in, the monitor handed back, and the empty result when there is no monitor at all.
 */
#include "app/panel_placement.h"

#include <gtest/gtest.h>

namespace vantorel::app {
namespace {

using Edge = shell::Placement::Edge;

shell::Monitor screen(shell::Rect geometry, shell::Rect work, double scale = 1.0) { return {geometry, work, scale}; }

const shell::Rect kScreen{0, 0, 1280, 800};
const shell::Monitor kTopBar = screen(kScreen, {0, 24, 1280, 776});
// A work area equal to the whole screen stands for a desktop that reports no bar.
const shell::Monitor kNoWorkArea = screen(kScreen, kScreen);
const shell::Monitor kBottomBar = screen(kScreen, {0, 0, 1280, 756});
const shell::Monitor kLeftBar = screen(kScreen, {48, 0, 1232, 800});
const shell::Monitor kRightBar = screen(kScreen, {0, 0, 1232, 800});
const shell::Monitor kSecond = screen({1280, 0, 1920, 1080}, {1280, 30, 1920, 1050});
// Sizes here are in physical pixels, so at scale 2 the assumed bar of 40 becomes 80.
const shell::Monitor kScale2 = screen({0, 0, 2560, 1600}, {0, 0, 2560, 1600}, 2.0);

struct Case {
  const char* name;
  std::vector<shell::Monitor> monitors;
  std::optional<shell::Rect> icon;
  std::optional<shell::Point> pointer;
  shell::Point corner;
  Edge edge;
  // Rows that leave this out get the unscaled panel; the scale 2 row passes its double.
  shell::Size panel{380, 540};
};

// The panel is centred on the icon and then kept inside the monitor. A click at x 600 gives 600 -
// 190 = 410. An icon at 1200, 24 wide, has its centre at 1212, which would give 1022, so the
// corner stops at 1280 - 380 = 900. Beside a right bar, 700 - 270 = 430 is held to 800 - 540 =
// 260.
TEST(PanelPlacementTest, NextToTheBarAtTheIconInsideTheMonitor) {
  // Without a work area the bar is taken as 40 thick, or more if the icon needs it: a click at y
  // 30 gives 2 * 30 + 1 = 61, while one at y 12 gives 25 and stays at 40. An icon rectangle
  // starting at y 750 makes a bottom bar 50 thick, so the corner is at 750 - 540 = 210.
  const Case cases[] = {
      {"click point in a known top bar", {kTopBar}, shell::Rect{600, 12, 0, 0}, {}, {410, 24}, Edge::Top},
      {"icon rectangle near the right end", {kTopBar}, shell::Rect{1200, 0, 24, 24}, {}, {900, 24}, Edge::Top},
      {"a host's stand-in (0, 25): top-right instead", {kTopBar}, shell::Rect{0, 25, 0, 0}, {}, {900, 24}, Edge::Top},
      {"the pointer read at the click wins over a stand-in", {kTopBar}, shell::Rect{0, 25, 0, 0},
       shell::Point{700, 10}, {510, 24}, Edge::Top},
      {"a pointer away from every bar is ignored", {kTopBar}, shell::Rect{600, 12, 0, 0}, shell::Point{640, 400},
       {410, 24}, Edge::Top},
      {"no work area: a bar of the assumed thickness", {kNoWorkArea}, shell::Rect{600, 12, 0, 0}, {}, {410, 40},
       Edge::Top},
      {"no work area: a click deep in the bar makes it thicker", {kNoWorkArea}, shell::Rect{600, 30, 0, 0}, {},
       {410, 61}, Edge::Top},
      {"no work area: a click on the top border row", {kNoWorkArea}, shell::Rect{600, 0, 0, 0}, {}, {410, 40},
       Edge::Top},
      {"no work area: a stand-in on the left border", {kNoWorkArea}, shell::Rect{0, 25, 0, 0}, {}, {900, 40},
       Edge::Top},
      {"no work area: a host's click relative to its own icon (10, 15)", {kNoWorkArea}, shell::Rect{10, 15, 0, 0},
       {}, {900, 40}, Edge::Top},
      {"a known bar: a click at its left end is believed", {kTopBar}, shell::Rect{10, 12, 0, 0}, {}, {0, 24},
       Edge::Top},
      {"no work area: an icon rectangle sets the bar's least thickness", {kNoWorkArea},
       shell::Rect{1000, 750, 48, 48}, {}, {834, 210}, Edge::Bottom},
      {"bottom bar", {kBottomBar}, shell::Rect{640, 790, 0, 0}, {}, {450, 216}, Edge::Bottom},
      {"left bar", {kLeftBar}, shell::Rect{20, 400, 0, 0}, {}, {48, 130}, Edge::Left},
      {"right bar, near the bottom", {kRightBar}, shell::Rect{1260, 700, 0, 0}, {}, {852, 260}, Edge::Right},
      {"a point far from every edge", {kTopBar}, shell::Rect{640, 400, 0, 0}, {}, {900, 24}, Edge::Top},
      {"nothing recorded: top-right under the bar", {kTopBar}, {}, {}, {900, 24}, Edge::Top},
      {"nothing recorded, the only bar at the bottom", {kBottomBar}, {}, {}, {900, 216}, Edge::Bottom},
      {"second monitor with its own bar", {kTopBar, kSecond}, shell::Rect{3000, 15, 0, 0}, {}, {2810, 30},
       Edge::Top},
      {"scale 2 without a work area", {kScale2}, shell::Rect{1200, 20, 0, 0}, {}, {820, 80}, Edge::Top,
       {760, 1080}},
      {"a panel taller than the free area keeps clear of the bar", {screen({0, 0, 1280, 500}, {0, 24, 1280, 476})},
       shell::Rect{600, 10, 0, 0}, {}, {410, 24}, Edge::Top},
  };
  for (const Case& c : cases) {
    auto placement = place_panel({c.monitors.front(), c.monitors, c.icon, c.pointer, c.panel});
    // A missing placement ends the whole test here, since the lines below dereference it.
    ASSERT_TRUE(placement) << c.name;
    EXPECT_EQ(placement->corner.x, c.corner.x) << c.name;
    EXPECT_EQ(placement->corner.y, c.corner.y) << c.name;
    EXPECT_EQ(placement->edge, c.edge) << c.name;
  }
}

TEST(PanelPlacementTest, TheCornerTheIconIsAtAndTheMonitorGoWithThePlace) {
  auto left = place_panel({kTopBar, {kTopBar}, shell::Rect{100, 10, 0, 0}, {}, {380, 540}});
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->right);
  // The second monitor spans x 1280 to 3200, so 3100 is in its right half, though the first
  // monitor is the one passed separately.
  auto right = place_panel({kTopBar, {kTopBar, kSecond}, shell::Rect{3100, 10, 0, 0}, {}, {380, 540}});
  ASSERT_TRUE(right);
  EXPECT_TRUE(right->right);
  EXPECT_EQ(right->monitor.x, 1280);
  EXPECT_EQ(right->monitor.width, 1920);
}

TEST(PanelPlacementTest, WithoutAMonitorThereIsNoPlace) {
  EXPECT_FALSE(place_panel({std::nullopt, {}, shell::Rect{10, 10, 0, 0}, {}, {380, 540}}));
}

}  // namespace
}  // namespace vantorel::app
