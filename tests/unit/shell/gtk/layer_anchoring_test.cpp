#include "shell/gtk/window/layer_anchoring.h"

#include <gtest/gtest.h>

namespace vantorel::shell::gtk {
namespace {

// Placements as the panel gets them on a compositor that reports no work area: the bar it opens
// next to is left out of the free area at an assumed thickness.
TEST(LayerAnchoringTest, BesideTheBarWithoutAMarginAndAtTheCornersPlaceAlongIt) {
  const Rect screen{0, 0, 1280, 800};
  const Size panel{380, 540};
  struct Case {
    const char* name;
    Placement placement;
    Size window;
    int scale;
    LayerAnchoring expected;
  } cases[] = {
      {"top bar, icon on the left half",
       {{410, 40}, screen, {0, 40, 1280, 760}},
       panel,
       1,
       {.bottom = false, .right = false, .margin_left = 410}},
      {"top bar, at the right end",
       {{900, 40}, screen, {0, 40, 1280, 760}},
       panel,
       1,
       {.bottom = false, .right = true}},
      {"bottom bar, icon on the right half",
       {{834, 210}, screen, {0, 0, 1280, 750}},
       panel,
       1,
       {.bottom = true, .right = true, .margin_right = 66}},
      {"left bar, icon at mid height",
       {{40, 130}, screen, {40, 0, 1240, 800}},
       panel,
       1,
       {.bottom = true, .right = false, .margin_bottom = 130}},
      {"right bar, near the bottom",
       {{860, 260}, screen, {0, 0, 1240, 800}},
       panel,
       1,
       {.bottom = true, .right = true}},
      {"scale 2: margins in logical pixels",
       {{820, 80}, {0, 0, 2560, 1600}, {0, 80, 2560, 1520}},
       panel,
       2,
       {.bottom = false, .right = false, .margin_left = 410}},
      {"a bottom bar under a panel taller than the free area",
       {{0, 0}, {0, 0, 1280, 500}, {0, 0, 1280, 460}},
       panel,
       1,
       {.bottom = true, .right = false}},
      {"a second monitor",
       {{2810, 40}, {1280, 0, 1920, 1080}, {1280, 40, 1920, 1040}},
       panel,
       1,
       {.bottom = false, .right = true, .margin_right = 10}},
      {"a corner past the monitor's side gives no negative margin",
       {{1000, 40}, screen, {0, 40, 1280, 760}},
       panel,
       1,
       {.bottom = false, .right = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerAnchoring got = layer_anchoring(c.placement, c.window, c.scale);
    EXPECT_EQ(got.bottom, c.expected.bottom);
    EXPECT_EQ(got.right, c.expected.right);
    EXPECT_EQ(got.margin_top, c.expected.margin_top);
    EXPECT_EQ(got.margin_bottom, c.expected.margin_bottom);
    EXPECT_EQ(got.margin_left, c.expected.margin_left);
    EXPECT_EQ(got.margin_right, c.expected.margin_right);
  }
}

}  // namespace
}  // namespace vantorel::shell::gtk
