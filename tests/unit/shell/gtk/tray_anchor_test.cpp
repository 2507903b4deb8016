#include "shell/gtk/tray/tray_anchor.h"

#include <gtest/gtest.h>

namespace vantorel::shell::gtk {
namespace {

using Edge = TrayAnchor::Edge;

Monitor screen(Rect geometry, Rect work, double scale = 1.0) { return {geometry, work, scale}; }

const Rect kScreen{0, 0, 1280, 800};
const Monitor kTopBar = screen(kScreen, {0, 24, 1280, 776});
const Monitor kNoWorkArea = screen(kScreen, kScreen);
const Monitor kBottomBar = screen(kScreen, {0, 0, 1280, 756});
const Monitor kLeftBar = screen(kScreen, {48, 0, 1232, 800});
const Monitor kRightBar = screen(kScreen, {0, 0, 1232, 800});
const Monitor kSecond = screen({1280, 0, 1920, 1080}, {1280, 30, 1920, 1050});
const Monitor kScale2 = screen({0, 0, 2560, 1600}, {0, 0, 2560, 1600}, 2.0);

struct Expected {
  Point point;
  Edge edge;
  int reach;
  int monitor_x;  // the x of the geometry of the monitor it lies on
};

struct Case {
  const char* name;
  std::vector<Monitor> monitors;
  Rect icon;
  std::optional<Point> pointer;
  std::optional<Expected> anchor;
};

TEST(TrayAnchorTest, ACredibleClickPointOrIconAnchorsTheIconAndStandInsDoNot) {
  const Case cases[] = {
      {"click point in a known top bar", {kTopBar}, {600, 12, 0, 0}, {}, Expected{{600, 12}, Edge::Top, 25, 0}},
      {"icon rectangle near the right end: its centre, as deep as it reaches",
       {kTopBar},
       {1200, 0, 24, 24},
       {},
       Expected{{1212, 12}, Edge::Top, 24, 0}},
      {"a host's stand-in (0, 25)", {kTopBar}, {0, 25, 0, 0}, {}, std::nullopt},
      {"the pointer read at the click wins over a stand-in",
       {kTopBar},
       {0, 25, 0, 0},
       Point{700, 10},
       Expected{{700, 10}, Edge::Top, 21, 0}},
      {"a pointer away from every bar is ignored",
       {kTopBar},
       {600, 12, 0, 0},
       Point{640, 400},
       Expected{{600, 12}, Edge::Top, 25, 0}},
      {"no work area: a click within reach of the top",
       {kNoWorkArea},
       {600, 12, 0, 0},
       {},
       Expected{{600, 12}, Edge::Top, 25, 0}},
      {"no work area: a click deep in the bar reaches further",
       {kNoWorkArea},
       {600, 30, 0, 0},
       {},
       Expected{{600, 30}, Edge::Top, 61, 0}},
      {"no work area: a click on the top border row",
       {kNoWorkArea},
       {600, 0, 0, 0},
       {},
       Expected{{600, 0}, Edge::Top, 1, 0}},
      {"no work area: a stand-in on the left border", {kNoWorkArea}, {0, 25, 0, 0}, {}, std::nullopt},
      {"no work area: a host's click relative to its own icon (10, 15)",
       {kNoWorkArea},
       {10, 15, 0, 0},
       {},
       std::nullopt},
      {"a known bar: a click at its left end is believed",
       {kTopBar},
       {10, 12, 0, 0},
       {},
       Expected{{10, 12}, Edge::Top, 25, 0}},
      {"no work area: an icon rectangle at the bottom",
       {kNoWorkArea},
       {1000, 750, 48, 48},
       {},
       Expected{{1024, 774}, Edge::Bottom, 50, 0}},
      {"bottom bar", {kBottomBar}, {640, 790, 0, 0}, {}, Expected{{640, 790}, Edge::Bottom, 19, 0}},
      {"left bar", {kLeftBar}, {20, 400, 0, 0}, {}, Expected{{20, 400}, Edge::Left, 41, 0}},
      {"right bar, near the bottom", {kRightBar}, {1260, 700, 0, 0}, {}, Expected{{1260, 700}, Edge::Right, 39, 0}},
      {"a point far from every edge", {kTopBar}, {640, 400, 0, 0}, {}, std::nullopt},
      {"a point off every monitor", {kTopBar}, {-10, 12, 0, 0}, {}, std::nullopt},
      {"second monitor with its own bar",
       {kTopBar, kSecond},
       {3000, 15, 0, 0},
       {},
       Expected{{3000, 15}, Edge::Top, 31, 1280}},
      {"scale 2 without a work area", {kScale2}, {1200, 20, 0, 0}, {}, Expected{{1200, 20}, Edge::Top, 41, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto anchor = judge_anchor({c.icon, c.pointer, c.monitors.front(), c.monitors});
    ASSERT_EQ(anchor.has_value(), c.anchor.has_value());
    if (!anchor) continue;
    EXPECT_EQ(anchor->point.x, c.anchor->point.x);
    EXPECT_EQ(anchor->point.y, c.anchor->point.y);
    EXPECT_EQ(anchor->edge, c.anchor->edge);
    EXPECT_EQ(anchor->reach, c.anchor->reach);
    EXPECT_EQ(anchor->monitor.geometry.x, c.anchor->monitor_x);
  }
}

TEST(TrayAnchorTest, ThePrimaryMonitorCountsWhereTheListLeavesItOut) {
  auto anchor = judge_anchor({{600, 12, 0, 0}, std::nullopt, kTopBar, {}});
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->monitor.work_area.y, 24);
  EXPECT_FALSE(judge_anchor({{600, 12, 0, 0}, std::nullopt, std::nullopt, {}}));
}

}  // namespace
}  // namespace vantorel::shell::gtk
