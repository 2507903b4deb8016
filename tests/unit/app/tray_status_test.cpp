#include "app/tray_status.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/tray_icons.h"
#include "app/tray_menu.h"
#include "tests/unit/support/fake_shell.h"

namespace vantorel::app {
namespace {

using nlohmann::json;

// The tray names the computer as its platform's people do.
#if defined(__APPLE__)
constexpr const char* kControlling = "An agent is controlling this Mac";
#elif defined(_WIN32)
constexpr const char* kControlling = "An agent is controlling this PC";
#else
constexpr const char* kControlling = "An agent is controlling this computer";
#endif

// One record and the view expected from it. The record is kept as JSON text so that malformed
// shapes can be written as easily as good ones.
struct ViewCase {
  const char* record;
  const char* label;
  bool busy;
  TrayImage image;
  bool is_template;
};

class TrayViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TrayViewTest, LabelImageAndStopItemFollowTheRecord) {
  const auto& c = GetParam();
  auto view = tray_view_for(json::parse(c.record));
  EXPECT_EQ(view.label, c.label);
  EXPECT_EQ(view.busy, c.busy);
  EXPECT_EQ(view.image, c.image);
  EXPECT_EQ(view.is_template, c.is_template);
}

INSTANTIATE_TEST_SUITE_P(
    States, TrayViewTest,
    ::testing::Values(
        ViewCase{R"({"state":"idle","activity":[]})", "Connected \u00b7 nothing running", false, TrayImage::Idle, true},
        ViewCase{R"({"state":"working","activity":[{}]})", "An agent is working here", true, TrayImage::Working, true},
        ViewCase{R"({"state":"working","activity":[{},{},{}]})", "3 things running for agents", true,
                 TrayImage::Working, true},
        ViewCase{R"({"state":"working","activity":[]})", "0 things running for agents", false, TrayImage::Working,
                 true},
        ViewCase{R"({"state":"paused","activity":[{},{}]})", "Agents are paused", true, TrayImage::Default, true},
        ViewCase{R"({"state":"offline"})", "Offline: reconnecting\u2026", false, TrayImage::Default, true},
        ViewCase{R"({"state":"sharing","activity":[{}]})", "Your screen is shared", true, TrayImage::Control, false},
        ViewCase{R"({"state":"controlling","activity":[]})", kControlling, false, TrayImage::Control, false},
        ViewCase{R"({"state":"unpaired","activity":[]})", "Not paired yet", false, TrayImage::Default, true},
        ViewCase{R"({"state":"Idle","activity":[]})", "Starting\u2026", false, TrayImage::Default, true},
        ViewCase{R"({"state":3,"activity":[]})", "Starting\u2026", false, TrayImage::Default, true},
        ViewCase{R"({"activity":[{}]})", "Starting\u2026", true, TrayImage::Default, true},
        ViewCase{R"({"state":"working","activity":{"a":1}})", "0 things running for agents", false, TrayImage::Working,
                 true},
        ViewCase{R"([1,2])", "Starting\u2026", false, TrayImage::Default, true}));

// The key joins state, label and busy flag with bars, so these two differ in their first part
// although the tray looks the same for both.
TEST(TrayViewKeyTest, UnknownStatesShowAlikeButKeepDistinctKeys) {
  auto first = tray_view_for(json{{"state", "weird"}});
  auto second = tray_view_for(json{{"state", "odd"}});
  EXPECT_EQ(first.label, second.label);
  EXPECT_NE(first.key, second.key);
  EXPECT_EQ(tray_view_for(json{{"state", "idle"}, {"activity", json::array()}}).key,
            "idle|Connected \u00b7 nothing running|false");
}

TEST(TrayProblemTest, AnUnavailableDaemonSaysWhyAndWhereTheLogIs) {
  const auto view = tray_view_for(json::parse(
      R"({"state":"unavailable","activity":[],"problem":{"summary":"vord is missing from /usr/lib/vantorel",
          "detail":"nothing at /usr/lib/vantorel/vord","log":"~/.vantorel/vord.log"}})"));
  EXPECT_EQ(view.label, "vord is missing from /usr/lib/vantorel");
  EXPECT_EQ(view.tooltip, "vantorel \u00b7 vord is missing from /usr/lib/vantorel \u00b7 see ~/.vantorel/vord.log");
  EXPECT_FALSE(view.busy);
  EXPECT_EQ(view.image, TrayImage::Default);

  for (const char* record : {R"({"state":"unavailable"})", R"({"state":"unavailable","problem":{"summary":7}})"}) {
    const auto bare = tray_view_for(json::parse(record));
    EXPECT_EQ(bare.label, "vord isn't running") << record;
    EXPECT_EQ(bare.tooltip, "vantorel \u00b7 vord isn't running") << record;
  }
  EXPECT_EQ(tray_view_for(json::parse(R"({"state":"idle","problem":{"summary":"x"}})")).label,
            "Connected \u00b7 nothing running")
      << "only the app's own state carries a problem";
}

class ApplyStatusTest : public ::testing::Test {
 protected:
  ApplyStatusTest() {
    shell::TraySpec spec;
    spec.id = kTrayId;
    spec.menu = {{.id = "status", .text = "Starting\u2026", .enabled = false},
                 {.id = "stop", .text = "Stop everything", .enabled = false}};
    (void)app.create_tray(std::move(spec));
    ui.status_item = app.main_tray->menu_item("status");
    ui.stop_item = app.main_tray->menu_item("stop");
  }
  testing::FakeApp app;
  Ui ui;
};

TEST_F(ApplyStatusTest, ShowsTheRecordInTheTrayAndSendsItToEveryPage) {
  // One empty object in the activity array is enough to make this record busy.
  json record{{"state", "sharing"}, {"activity", json::array({json::object()})}, {"name", "x"}};
  apply_status(app, ui, record);
  ASSERT_EQ(app.emitted().size(), 1u);
  // An empty target addresses all pages rather than one window.
  EXPECT_EQ(app.emitted()[0].target, "");
  EXPECT_EQ(app.emitted()[0].event, "status");
  EXPECT_EQ(app.emitted()[0].payload, record);
  // A busy page gets only the newest status, and a page that listens late gets the latest at once.
  EXPECT_TRUE(app.emitted()[0].options.merges);
  EXPECT_TRUE(app.emitted()[0].options.retained);

  // Until the posted work runs, the tray still shows what it was created with.
  app.run_posted();
  auto& tray = *app.main_tray;
  EXPECT_EQ(tray.items["status"].text, "Your screen is shared");
  EXPECT_TRUE(tray.items["stop"].enabled);
  // Compares addresses, so the view has to use the shared icon object and not a copy.
  EXPECT_EQ(tray.image, &tray_icon_control());
  EXPECT_FALSE(tray.is_template);
  EXPECT_EQ(tray.tooltip, "vantorel \u00b7 Your screen is shared");
}

// Both records give the same key, so the second call posts nothing and one task is left to run.
// The pages get both.
TEST_F(ApplyStatusTest, TheSameRecordTwiceEmitsTwiceButUpdatesTheTrayOnce) {
  json record{{"state", "idle"}, {"activity", json::array()}};
  apply_status(app, ui, record);
  apply_status(app, ui, record);
  EXPECT_EQ(app.emitted().size(), 2u);
  EXPECT_EQ(app.run_posted(), 1);
}

TEST_F(ApplyStatusTest, TheTrayAsksForAttentionOnlyWhileAnAgentControls) {
  std::vector<std::string> shown;
  ui.state_shown = [&shown](const std::string& state) { shown.push_back(state); };
  struct Step {
    const char* state;
    bool attention;
  };
  for (const auto& step : {Step{"working", false}, Step{"controlling", true}, Step{"sharing", false},
                           Step{"controlling", true}, Step{"idle", false}}) {
    apply_status(app, ui, json{{"state", step.state}});
    app.run_posted();
    EXPECT_EQ(app.main_tray->needs_attention, step.attention) << step.state;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"working", "controlling", "sharing", "controlling", "idle"}));
}

// The bare application has no tray, yet the menu items in Ui must still follow the record. The
// activity entry is the number 1, which shows that entries are counted without looking at their
// type.
TEST_F(ApplyStatusTest, MenuItemsChangeEvenWithoutATrayIcon) {
  testing::FakeMenuItem status, stop;
  testing::FakeApp bare;
  Ui bare_ui;
  bare_ui.status_item = &status;
  bare_ui.stop_item = &stop;
  apply_status(bare, bare_ui, json{{"state", "working"}, {"activity", json::array({1})}});
  bare.run_posted();
  EXPECT_EQ(status.text, "An agent is working here");
  EXPECT_TRUE(stop.enabled);
}

TEST_F(ApplyStatusTest, ConcurrentCallersLeaveTheTrayShowingTheLastKeyApplied) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        apply_status(app, ui, json{{"state", (i + t) % 2 ? "idle" : "paused"}});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  app.run_posted();
  const std::string shown = app.main_tray->items["status"].text;
  std::lock_guard lock(ui.last_applied_mutex);
  EXPECT_EQ(
      ui.last_applied.substr(ui.last_applied.find('|') + 1, ui.last_applied.rfind('|') - ui.last_applied.find('|') - 1),
      shown);
}

}  // namespace
}  // namespace vantorel::app
