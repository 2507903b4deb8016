#include "app/panel.h"

#include <gtest/gtest.h>

#include "tests/unit/support/fake_shell.h"

namespace vantorel::app {
namespace {

using namespace std::chrono_literals;
using shell::TrayAnchor;
using shell::TrayClick;

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : panel(ui, position, [this] { return now; }) {
    window = &app.add_window("panel");
    window->position = {50, 60};
  }
  // A click in the top bar of the fake's screen at x, where the tray judged the icon to be.
  void click_at(int x, int y, TrayClick::Button button = TrayClick::Button::Left) {
    const shell::Monitor* at = &app.screens.front();
    for (const auto& screen : app.screens) {
      if (x >= screen.geometry.x && x < screen.geometry.x + screen.geometry.width) at = &screen;
    }
    const shell::Point point{static_cast<double>(x), static_cast<double>(y)};
    position.record({button, TrayAnchor{point, TrayAnchor::Edge::Top, 2 * y + 1, *at}});
  }

  testing::FakeApp app;
  Ui ui;
  TrayPosition position;
  // Members are built in the order declared, so what Panel's constructor is given stands above it.
  std::chrono::steady_clock::time_point now{};
  Panel panel;
  testing::FakeWindow* window;
};

TEST_F(PanelTest, OpensUnderTheTrayIconFocusedAndClosesOnTheNextToggle) {
  click_at(640, 10);
  panel.toggle(app);
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->focused);
  EXPECT_EQ(window->position.x, 450);
  EXPECT_EQ(window->position.y, 24);
  EXPECT_EQ(window->calls, (std::vector<std::string>{"scale_with_text", "move", "show", "focus"}));

  panel.toggle(app);
  EXPECT_FALSE(window->visible);
}

TEST_F(PanelTest, LargerTextGrowsItWithinTheWorkAreaOfItsMonitorAndItIsPlacedAtItsNewSize) {
  app.screens.push_back({{1280, 0, 1920, 1200}, {1280, 30, 1920, 1170}, 1.0});
  window->size_for_text = shell::Size{618, 858};
  click_at(2800, 10);
  panel.toggle(app);
  ASSERT_TRUE(window->text_room);
  EXPECT_EQ(window->text_room->x, 1280);
  EXPECT_EQ(window->text_room->y, 30);
  EXPECT_EQ(window->text_room->width, 1920);
  EXPECT_EQ(window->text_room->height, 1170);
  ASSERT_TRUE(window->placement);
  EXPECT_EQ(window->position.x, 2800 - 618 / 2);
  EXPECT_EQ(window->position.y, 30);
}

TEST_F(PanelTest, WithoutATrayPositionItOpensAtTheTopRightUnderTheBar) {
  panel.toggle(app);
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(window->position.x, 900);
  EXPECT_EQ(window->position.y, 24);
}

TEST_F(PanelTest, TheLastClickOfAnyButtonPlacesThePanel) {
  click_at(900, 12);
  click_at(300, 12, TrayClick::Button::Right);
  panel.toggle(app);
  ASSERT_TRUE(window->placement);
  EXPECT_EQ(window->position.x, 110);
  EXPECT_EQ(window->position.y, 24);
  EXPECT_EQ(window->placement->free_area.y, 24) << "under the top bar";
}

TEST_F(PanelTest, AClickWithoutAnAnchorForgetsTheLastOneAndThePanelOpensTopRight) {
  click_at(100, 10);
  EXPECT_EQ(position.anchor()->point.x, 100);
  position.record({TrayClick::Button::Left, std::nullopt});
  EXPECT_FALSE(position.anchor());
  panel.toggle(app);
  EXPECT_EQ(window->position.x, 900);
  EXPECT_EQ(window->position.y, 24);
}

TEST_F(PanelTest, AToggleRightAfterAFocusLossOrEscapeHideIsIgnored) {
  panel.attach_hiding(app);
  for (auto hider : {&testing::FakeWindow::focus_lost, &testing::FakeWindow::escape}) {
    SCOPED_TRACE(hider == &testing::FakeWindow::escape ? "escape" : "focus loss");
    now += 1s;
    panel.toggle(app);
    ASSERT_TRUE(window->visible);
    ASSERT_TRUE(window->*hider);

    (window->*hider)();
    EXPECT_FALSE(window->visible);

    now += 100ms;
    panel.toggle(app);
    EXPECT_FALSE(window->visible) << "the click that took the focus must not reopen the panel";

    now += 200ms;  // 300 ms after the hide
    panel.toggle(app);
    EXPECT_TRUE(window->visible);
    (void)window->hide();
  }
}

TEST_F(PanelTest, TheGuardEndsExactlyAt250Milliseconds) {
  panel.attach_hiding(app);
  window->focus_lost();
  now += 249ms;
  panel.toggle(app);
  EXPECT_FALSE(window->visible);
  now += 1ms;
  panel.toggle(app);
  EXPECT_TRUE(window->visible);
}

TEST_F(PanelTest, ReopenShowsAHiddenPanelAndLeavesAVisibleOneAlone) {
  panel.reopen(app);
  EXPECT_TRUE(window->visible);
  panel.reopen(app);
  EXPECT_TRUE(window->visible);
}

TEST(PanelWithoutWindowTest, EverythingIsANoOp) {
  testing::FakeApp app;
  Ui ui;
  TrayPosition position;
  Panel panel(ui, position);
  panel.toggle(app);
  panel.reopen(app);
  panel.attach_hiding(app);
  SUCCEED();
}

}  // namespace
}  // namespace vantorel::app
