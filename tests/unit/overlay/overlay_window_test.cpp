#include "overlay/overlay_window.h"

#include <gtest/gtest.h>

#include "overlay_fake.h"

namespace vantorel::overlay::testing {
namespace {

TEST(OverlayWindowSetup, CoversThePrimaryMonitorInLogicalUnitsAndStaysOffScreen) {
  struct Case {
    shell::Rect geometry;
    double scale;
    shell::Point size;
  };
  for (const auto& c : {Case{{0, 0, 2880, 1800}, 2.0, {1440, 900}}, Case{{0, 0, 1280, 800}, 1.0, {1280, 800}},
                        Case{{0, 0, 2560, 1440}, 1.5, {2560 / 1.5, 960}}}) {
    OverlayApp app;
    // The second monitor is never covered.
    app.screens = {shell::Monitor{c.geometry, c.geometry, c.scale},
                   shell::Monitor{{c.geometry.width, 0, 1920, 1080}, {}, 1.0}};
    app.pointer_window()->position = {70, 90};
    EXPECT_TRUE(OverlayWindow::setup(app)) << "the hand can be shown";
    app.run_posted();

    auto& window = *app.pointer_window();
    EXPECT_TRUE(window.hidden_from_assistive_technology);
    ASSERT_TRUE(window.logical_size);
    EXPECT_DOUBLE_EQ(window.logical_size->x, c.size.x);
    EXPECT_DOUBLE_EQ(window.logical_size->y, c.size.y);
    EXPECT_EQ(window.position.x, 0);
    EXPECT_EQ(window.position.y, 0);
    EXPECT_TRUE(window.click_through);
    EXPECT_TRUE(window.overlay);
    EXPECT_EQ(window.calls, std::vector<std::string>{"move"}) << "setup neither shows nor hides the window";
    EXPECT_TRUE(app.log().empty());
  }
}

TEST(OverlayWindowSetup, WithoutAPrimaryMonitorKeepsItsFrameButIsStillClickThrough) {
  OverlayApp app;
  OverlayWindow::setup(app);
  auto& window = *app.pointer_window();
  EXPECT_FALSE(window.logical_size);
  EXPECT_TRUE(window.calls.empty()) << "not moved";
  EXPECT_TRUE(window.click_through);
  EXPECT_TRUE(window.overlay);
}

TEST(OverlayWindowSetup, SaysSoWhereTheDesktopRefusesTheOverlayOrThereIsNoWindow) {
  OverlayApp refused;
  refused.pointer_window()->overlay_refused = "no click-through overlay here";
  EXPECT_FALSE(OverlayWindow::setup(refused));
  EXPECT_TRUE(refused.pointer_window()->click_through);
  EXPECT_TRUE(refused.pointer_window()->hidden_from_assistive_technology);

  OverlayApp missing;
  missing.windows.clear();
  EXPECT_FALSE(OverlayWindow::setup(missing));
}

TEST(OverlayWindowSetShown, QueuesTheOrderingAndAppliesTheCallsInOrder) {
  OverlayApp app;
  OverlayWindow::set_shown(app, true);
  OverlayWindow::set_shown(app, true);
  OverlayWindow::set_shown(app, false);
  EXPECT_TRUE(app.log().empty());
  EXPECT_EQ(app.pending(), 3u);

  app.run_posted();
  EXPECT_EQ(app.log(), (std::vector<Step>{window_shown(), window_shown(), window_hidden()}));
  EXPECT_FALSE(app.pointer_window()->visible);
}

TEST(OverlayWindowSetShown, WithoutTheWindowNothingHappens) {
  OverlayApp app;
  app.windows.clear();
  // A monitor is supplied so that the window is the only thing missing.
  app.screens = {shell::Monitor{{0, 0, 100, 100}, {0, 0, 100, 100}, 1.0}};
  OverlayWindow::setup(app);
  OverlayWindow::set_shown(app, true);
  app.run_posted();
  EXPECT_TRUE(app.log().empty());
}

}  // namespace
}  // namespace vantorel::overlay::testing
