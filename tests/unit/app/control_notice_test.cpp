#include "app/control_notice.h"

#include <gtest/gtest.h>

#include "tests/unit/support/fake_shell.h"

namespace vantorel::app {
namespace {

class ControlNoticeTest : public ::testing::Test {
 protected:
  void show(std::initializer_list<const char*> states) {
    for (const char* state : states) notice.show_state(app, state);
  }
  testing::FakeApp app;
  int stops = 0;
  ControlNotice notice{[this](shell::App&) { ++stops; }};
};

TEST_F(ControlNoticeTest, WhereTheHandCannotBeShownEachControlSessionIsToldOnce) {
  notice.set_hand_shown(false);
  show({"idle", "controlling", "controlling", "controlling"});
  ASSERT_EQ(app.notifications.shown.size(), 1u);
  const auto& told = app.notifications.shown[0];
  EXPECT_NE(told.summary.find("An agent is controlling this"), std::string::npos);
  ASSERT_EQ(told.actions.size(), 1u);
  EXPECT_EQ(told.actions[0].label, "Stop everything");

  show({"working", "controlling"});
  EXPECT_EQ(app.notifications.shown.size(), 2u) << "a new control session is told again";
}

TEST_F(ControlNoticeTest, TheNotificationsActionStopsEverythingAndNothingElseDoes) {
  notice.set_hand_shown(false);
  show({"controlling"});
  const auto& told = app.notifications.shown.at(0);
  told.on_action("default");
  EXPECT_EQ(stops, 0) << "clicking the notification itself is not the action";
  told.on_action(told.actions[0].id);
  EXPECT_EQ(stops, 1);
}

TEST_F(ControlNoticeTest, WhereTheHandIsShownNoNotificationIsNeeded) {
  show({"working", "controlling", "idle", "controlling"});
  EXPECT_TRUE(app.notifications.shown.empty());
}

}  // namespace
}  // namespace vantorel::app
