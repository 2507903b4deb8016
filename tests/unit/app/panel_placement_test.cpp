#include "app/panel_placement.h"

#include <gtest/gtest.h>

namespace vantorel::app {
namespace {

using Edge = shell::TrayAnchor::Edge;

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

shell::TrayAnchor anchor(shell::Point point, Edge edge, int reach, const shell::Monitor& monitor) {
  return {point, edge, reach, monitor};
}

struct Case {
  const char* name;
  std::vector<shell::Monitor> monitors;
  std::optional<shell::TrayAnchor> anchor;
  shell::Point corner;
  shell::Rect free_area;  // with the bar the panel is next to left out, at an assumed thickness if need be
  // Rows that leave this out get the unscaled panel; the scale 2 row passes its double.
  shell::Size panel{380, 540};
};

TEST(PanelPlacementTest, NextToTheBarAtTheIconInsideTheMonitor) {
  const Case cases[] = {
      {"in a known top bar", {kTopBar}, anchor({600, 12}, Edge::Top, 25, kTopBar), {410, 24}, {0, 24, 1280, 776}},
      {"near the right end", {kTopBar}, anchor({1212, 12}, Edge::Top, 24, kTopBar), {900, 24}, {0, 24, 1280, 776}},
      {"at the pointer read at the click",
       {kTopBar},
       anchor({700, 10}, Edge::Top, 21, kTopBar),
       {510, 24},
       {0, 24, 1280, 776}},
      {"no work area: a bar of the assumed thickness",
       {kNoWorkArea},
       anchor({600, 12}, Edge::Top, 25, kNoWorkArea),
       {410, 40},
       {0, 40, 1280, 760}},
      {"no work area: an icon reaching deeper makes the bar thicker",
       {kNoWorkArea},
       anchor({600, 30}, Edge::Top, 61, kNoWorkArea),
       {410, 61},
       {0, 61, 1280, 739}},
      {"a known bar: at its left end the panel stays on the monitor",
       {kTopBar},
       anchor({10, 12}, Edge::Top, 25, kTopBar),
       {0, 24},
       {0, 24, 1280, 776}},
      {"no work area: a bottom bar at least as thick as the icon reaches",
       {kNoWorkArea},
       anchor({1024, 774}, Edge::Bottom, 50, kNoWorkArea),
       {834, 210},
       {0, 0, 1280, 750}},
      {"bottom bar", {kBottomBar}, anchor({640, 790}, Edge::Bottom, 19, kBottomBar), {450, 216}, {0, 0, 1280, 756}},
      {"left bar", {kLeftBar}, anchor({20, 400}, Edge::Left, 41, kLeftBar), {48, 130}, {48, 0, 1232, 800}},
      {"right bar, near the bottom",
       {kRightBar},
       anchor({1260, 700}, Edge::Right, 39, kRightBar),
       {852, 260},
       {0, 0, 1232, 800}},
      {"no anchor: top-right under the bar", {kTopBar}, std::nullopt, {900, 24}, {0, 24, 1280, 776}},
      {"no anchor, the only bar at the bottom", {kBottomBar}, std::nullopt, {900, 216}, {0, 0, 1280, 756}},
      {"second monitor with its own bar",
       {kTopBar, kSecond},
       anchor({3000, 15}, Edge::Top, 31, kSecond),
       {2810, 30},
       {1280, 30, 1920, 1050}},
      {"scale 2 without a work area",
       {kScale2},
       anchor({1200, 20}, Edge::Top, 41, kScale2),
       {820, 80},
       {0, 80, 2560, 1520},
       {760, 1080}},
      {"a panel taller than the free area keeps clear of the bar",
       {screen({0, 0, 1280, 500}, {0, 24, 1280, 476})},
       anchor({600, 10}, Edge::Top, 21, screen({0, 0, 1280, 500}, {0, 24, 1280, 476})),
       {410, 24},
       {0, 24, 1280, 476}},
  };
  for (const Case& c : cases) {
    auto placement = place_panel({c.monitors.front(), c.monitors, c.anchor, c.panel});
    ASSERT_TRUE(placement) << c.name;
    EXPECT_EQ(placement->corner.x, c.corner.x) << c.name;
    EXPECT_EQ(placement->corner.y, c.corner.y) << c.name;
    EXPECT_EQ(placement->free_area.x, c.free_area.x) << c.name;
    EXPECT_EQ(placement->free_area.y, c.free_area.y) << c.name;
    EXPECT_EQ(placement->free_area.width, c.free_area.width) << c.name;
    EXPECT_EQ(placement->free_area.height, c.free_area.height) << c.name;
  }
}

TEST(PanelPlacementTest, TheMonitorOfTheAnchorGoesWithThePlace) {
  auto placement = place_panel({kTopBar, {kTopBar, kSecond}, anchor({3100, 10}, Edge::Top, 21, kSecond), {380, 540}});
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->monitor.x, 1280);
  EXPECT_EQ(placement->monitor.width, 1920);
}

TEST(PanelPlacementTest, WithoutAnAnchorOrAMonitorThereIsNoPlace) {
  EXPECT_FALSE(place_panel({std::nullopt, {}, std::nullopt, {380, 540}}));
}

}  // namespace
}  // namespace vantorel::app
