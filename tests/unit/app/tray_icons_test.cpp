#include "app/tray_icons.h"

#include <gtest/gtest.h>

namespace vantorel::app {
namespace {

// Each image carries its picture as a drawing under its own id: the black hands in the one ink a
// desktop may replace with its bar's text colour, the control image in its own colours.
TEST(TrayIconsTest, EveryImageCarriesItsDrawing) {
  struct Case {
    const shell::Image& image;
    const char* id;
    bool monochrome;
  } cases[] = {
      {tray_icon_default(), "default", true},
      {tray_icon_idle(), "idle", true},
      {tray_icon_working(), "working", true},
      {tray_icon_control(), "control", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(c.image.drawing);
    EXPECT_EQ(c.image.drawing->id, c.id);
    EXPECT_EQ(c.image.drawing->monochrome, c.monochrome);
    EXPECT_TRUE(c.image.drawing->svg.starts_with("<svg"));
    EXPECT_EQ(c.image.drawing->svg.find(shell::kMonochromeInk) != std::string::npos, c.monochrome);
  }
  ASSERT_EQ(tray_icon_images().size(), 4u);
  EXPECT_EQ(tray_icon_svg("nothing"), "");
}

}  // namespace
}  // namespace vantorel::app
