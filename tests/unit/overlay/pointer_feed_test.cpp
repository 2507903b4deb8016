#include "overlay/pointer_feed.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "overlay_fake.h"
#include "scripted_daemon.h"

namespace vantorel::overlay::testing {
namespace {

using namespace std::chrono_literals;
using shell::Json;

constexpr std::string_view kRequest = "GET /pointer HTTP/1.1\r\nHost: vord\r\nAccept: text/event-stream\r\n\r\n";
// No length is announced, so the stream lasts until one side closes the connection.
constexpr std::string_view kResponseHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n";

// dump() without indentation puts no line break in its output, so a record always fits on one
// line. It throws on text that isn't UTF-8, so such a line has to be written by hand.
std::string data_line(const Json& record) { return "data: " + record.dump() + "\n"; }

// Builds arrays inside arrays: nested(2) is [[]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A test calls stream() for a connection that is ready for records, or start() alone when it wants
// to control when the daemon appears.
class PointerFeedTest : public ::testing::Test {
 protected:
  // The feed is constructed from timing_ here, so a test that needs other delays changes them
  // before calling this or stream().
  void start() {
    feed_.emplace(timing_);
    thread_ = std::jthread([this](std::stop_token stop) { feed_->run(app_, stop); });
  }

  // Starts the feed against a listening daemon and answers its request with the stream's head.
  DaemonConnection stream() {
    // Listening comes before the feed starts, so its first attempt can connect without going
    // through a reconnect pause.
    daemon_.listen();
    start();
    auto connection = daemon_.accept();
    // Throws because googletest's fatal assertions only work in functions that return void.
    if (!connection) throw std::runtime_error("the feed never connected");
    EXPECT_EQ(connection->read_request(), kRequest);
    connection->send(kResponseHead);
    return std::move(*connection);
  }

  void TearDown() override {
    // Stop is requested before the socket goes away, so the feed sees the request when its
    // connection ends or its next attempt fails. The test's own connection is local to the test
    // body and already closed by now. The join is skipped if the feed was never started.
    thread_.request_stop();
    daemon_.close();
    if (thread_.joinable()) thread_.join();
  }

  ScriptedDaemon daemon_;
  OverlayApp app_;
  // Short pauses keep the tests quick. Those that measure the hide delay raise it to 200 ms.
  PointerFeed::Timing timing_{.reconnect_pause = 50ms, .hide_delay = 50ms};
  std::optional<PointerFeed> feed_;
  // Declared last so that it is destroyed first: its destructor joins, and the feed and
  // application it uses are still alive then.
  std::jthread thread_;
};

TEST_F(PointerFeedTest, ForwardsEachWholeDataLineAndSkipsEverythingElse) {
  struct Line {
    std::string text;
    std::optional<Json> forwarded;
  };
  const std::vector<Line> lines = {
      {": keep-alive\n", {}},
      {"event: pointer\n", {}},
      {"id: 7\n", {}},
      {"retry: 1000\n", {}},
      {"\n", {}},
      {"\r\n", {}},
      {"data:{\"type\":\"move\",\"x\":1}\n", {}},
      {"DATA: {\"type\":\"move\",\"x\":2}\n", {}},
      {"data: \n", {}},
      {"data: {\"type\":\"drag\",\"x\":1,\n", {}},
      {"data: \"toX\":9,\"toY\":9}\n", {}},
      {"data: {\"type\":\"click\"} {\"type\":\"click\"}\n", {}},
      {"data: {\"type\":\"click\"}x\n", {}},
      {"data: \t {\"type\":\"move\",\"x\":3,\"y\":4,\"ms\":250} \r\n",
       Json::parse(R"({"type":"move","x":3,"y":4,"ms":250})")},
      {"data: [1,2]\n", Json::parse("[1,2]")},
      {"data: 42\n", Json(42)},
      {"data: \"show\"\n", Json("show")},
      {"data: {\"type\":5}\n", Json::parse(R"({"type":5})")},
      {"data: {\"x\":1}\n", Json::parse(R"({"x":1})")},
      {"data: {\"type\":\"wave\",\"x\":1}\n", Json::parse(R"({"type":"wave","x":1})")},
      {"data: {\"type\":\"Show\",\"who\":\"Ada\"}\n", Json::parse(R"({"type":"Show","who":"Ada"})")},
      {"data: {\"type\":\"HIDE\"}\n", Json::parse(R"({"type":"HIDE"})")},
      {"data: {\"type\":\"type\",\"label\":\"h\\u00e9llo \\r\"}\r\n",
       Json::parse(R"({"type":"type","label":"héllo \r"})")},
      // The client's own bounds: nothing after the value, not even behind a NUL; no byte order
      // mark; no nesting deeper than an answer may have, however long the line may still be.
      {std::string("data: {\"type\":\"move\",\"x\":1}\0junk\n", 33), {}},
      {"data: \xEF\xBB\xBF{\"type\":\"move\"}\n", {}},
      {"data: " + nested(100'000) + "\n", {}},
      {"data: " + nested(129) + "\n", {}},
      {"data: " + nested(128) + "\n", Json::parse(nested(128))},
  };
  auto connection = stream();

  std::vector<Step> expected;
  for (const auto& line : lines) {
    connection.send(line.text);
    if (line.forwarded) expected.push_back(to_page(*line.forwarded));
  }
  ASSERT_TRUE(app_.run_until_logged(expected.size()));
  EXPECT_EQ(app_.log(), expected);
}

TEST_F(PointerFeedTest, ARecordSplitAcrossWritesIsHandledWhenItsLineEnds) {
  auto connection = stream();
  connection.send("data: {\"type\":\"sc");
  connection.send("roll\",\"dy\":-3}");
  connection.send("\r");
  connection.send("\ndata: {\"type\":\"move\"}\n");
  ASSERT_TRUE(app_.run_until_logged(2));
  EXPECT_EQ(app_.log(), (std::vector<Step>{to_page({{"type", "scroll"}, {"dy", -3}}), to_page({{"type", "move"}})}));
}

TEST_F(PointerFeedTest, ALastPieceWithoutItsLineEndIsNotARecord) {
  // Each stream ends inside a record; the next stream's first record shows that the cut one was
  // dropped, not held back or taken whole.
  const std::string cuts[] = {R"(data: {"type":"show","who":"Cut"})", "data: {\"type\":\"show\"}\r"};
  std::optional<DaemonConnection> connection = stream();
  std::vector<Step> expected;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      connection = daemon_.accept();
      ASSERT_TRUE(connection);
      EXPECT_EQ(connection->read_request(), kRequest);
      connection->send(kResponseHead);
    }
    connection->send(data_line({{"type", "move"}, {"x", i}}) + (i < 2 ? cuts[i] : ""));
    expected.push_back(to_page({{"type", "move"}, {"x", i}}));
    if (i < 2) connection.reset();
  }
  ASSERT_TRUE(app_.run_until_logged(expected.size()));
  EXPECT_EQ(app_.log(), expected);
}

TEST_F(PointerFeedTest, ShowBringsTheOverlayForwardThenReachesThePageWithTheCursorAsStart) {
  struct Case {
    std::string name;
    std::optional<shell::Point> cursor;
    bool window;
    std::optional<double> scale;  // none: the query fails
    std::optional<Json> start;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"scaled", shell::Point{300, 151}, true, 2.0, Json{{"x", 150.0}, {"y", 75.5}}},
      {"unscaled", shell::Point{-20, 4}, true, 1.0, Json{{"x", -20.0}, {"y", 4.0}}},
      {"scale unknown", shell::Point{300, 150}, true, std::nullopt, Json{{"x", 300.0}, {"y", 150.0}}},
      {"scale zero", shell::Point{300, 0}, true, 0.0, Json{{"x", nullptr}, {"y", nullptr}}},
      {"cursor infinite", shell::Point{inf, 8}, true, 2.0, Json{{"x", nullptr}, {"y", 4.0}}},
      {"cursor unknown", std::nullopt, true, 2.0, std::nullopt},
      {"no window", shell::Point{300, 150}, false, 2.0, std::nullopt},
  };
  auto connection = stream();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_.cursor = c.cursor;
    app_.windows.clear();
    if (c.window) {
      auto& window = app_.add_pointer_window();
      if (c.scale) {
        window.scale = *c.scale;
      } else {
        window.scale_error = "gone";
      }
    }
    const std::size_t before = app_.log().size();
    // The daemon's own start is replaced, or left as sent when there is no cursor to add.
    connection.send(R"(data: {"type":"show","who":"Ada","start":{"x":1,"y":2}})"
                    "\n");

    Json arrived = {{"type", "show"}, {"who", "Ada"}, {"start", c.start.value_or(Json{{"x", 1}, {"y", 2}})}};
    std::vector<Step> expected;
    if (c.window) expected.push_back(window_shown());
    expected.push_back(to_page(arrived));
    ASSERT_TRUE(app_.run_until_logged(before + expected.size()));
    const auto log = app_.log();
    EXPECT_EQ(std::vector<Step>(log.begin() + before, log.end()), expected);
  }
}

TEST_F(PointerFeedTest, KeepsReadingWhileTheMainLoopIsBusy) {
  app_.cursor = shell::Point{5, 5};
  auto connection = stream();
  connection.send(
      "data: {\"type\":\"show\",\"who\":\"Ada\"}\n"
      "data: {\"type\":\"move\",\"x\":40,\"y\":50,\"ms\":300}\n"
      "data: {\"type\":\"conceal\"}\n");
  // Nothing has run on the main loop, yet all three records were read and queued.
  ASSERT_TRUE(app_.wait_pending(3));
  EXPECT_TRUE(app_.log().empty());

  app_.run_posted();
  EXPECT_EQ(app_.log(),
            (std::vector<Step>{window_shown(),
                               to_page({{"type", "show"}, {"who", "Ada"}, {"start", {{"x", 5.0}, {"y", 5.0}}}}),
                               to_page({{"type", "move"}, {"x", 40}, {"y", 50}, {"ms", 300}}), window_hidden()}));
}

TEST_F(PointerFeedTest, RunsOfMovesMayMergeAndWhetherTheHandIsShownIsKeptForALatePage) {
  auto connection = stream();
  connection.send(
      "data: {\"type\":\"show\"}\n"
      "data: {\"type\":\"move\",\"x\":1}\n"
      "data: {\"type\":\"click\"}\n"
      "data: {\"type\":\"Move\"}\n"
      "data: {\"type\":\"hide\"}\n");
  ASSERT_TRUE(app_.wait_pending(5));
  app_.run_posted();
  std::vector<std::tuple<std::string, bool, bool>> seen;
  for (const auto& emitted : app_.emitted()) {
    seen.emplace_back(emitted.payload.value("type", ""), emitted.options.merges, emitted.options.retained);
  }
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, bool>>{{"show", false, true},
                                                                    {"move", true, false},
                                                                    {"click", false, false},
                                                                    {"Move", false, false},
                                                                    {"hide", false, true}}));
}

TEST_F(PointerFeedTest, ConcealAndRevealMoveTheOverlayAndTellThePageNothing) {
  auto connection = stream();
  connection.send(
      "data: {\"type\":\"conceal\"}\n"
      "data: {\"type\":\"reveal\",\"who\":\"x\"}\n"
      "data: {\"type\":\"click\",\"x\":1,\"y\":2,\"count\":1}\n");
  ASSERT_TRUE(app_.run_until_logged(3));
  EXPECT_EQ(app_.log(), (std::vector<Step>{window_hidden(), window_shown(),
                                           to_page({{"type", "click"}, {"x", 1}, {"y", 2}, {"count", 1}})}));
}

TEST_F(PointerFeedTest, HideReachesThePageAtOnceAndTakesTheOverlayAwayAfterTheDelay) {
  timing_.hide_delay = 200ms;
  auto connection = stream();
  const auto sent = std::chrono::steady_clock::now();
  connection.send("data: {\"type\":\"hide\"}\n");

  ASSERT_TRUE(app_.run_until_logged(2));
  const auto log = app_.log();
  EXPECT_EQ(log, (std::vector<Step>{to_page({{"type", "hide"}}), window_hidden()}));
  EXPECT_GE(log[1].when - sent, timing_.hide_delay);
}

TEST_F(PointerFeedTest, ShowOrRevealAfterHideCancelsTheDelayedHide) {
  auto connection = stream();
  for (const std::string type : {"show", "reveal"}) {
    SCOPED_TRACE(type);
    const std::size_t before = app_.log().size();
    connection.send(
        "data: {\"type\":\"hide\"}\n"
        "data: {\"type\":\"" +
        type + "\"}\n");
    // The hide's page event, the show or reveal, and the end of the delay are all queued
    // before the main loop runs any of them; whatever their order, the overlay stays.
    ASSERT_TRUE(app_.wait_pending(3));
    app_.run_posted();
    EXPECT_TRUE(app_.pointer_window()->visible);
    const auto log = app_.log();
    std::vector<Step> page;
    for (auto step = log.begin() + before; step != log.end(); ++step) {
      if (step->what != "window shown" && step->what != "window hidden") page.push_back(*step);
    }
    std::vector<Step> expected = {to_page({{"type", "hide"}})};
    if (type == "show") expected.push_back(to_page({{"type", "show"}}));
    EXPECT_EQ(page, expected);

    // A later hide still takes the overlay away.
    connection.send("data: {\"type\":\"hide\"}\n");
    ASSERT_TRUE(app_.run_until([&] { return !app_.pointer_window()->visible; }));
  }
}

TEST_F(PointerFeedTest, HidesAgainAfterTheLastOfSeveralHides) {
  timing_.hide_delay = 200ms;
  auto connection = stream();
  connection.send("data: {\"type\":\"reveal\"}\n");
  ASSERT_TRUE(app_.run_until_logged(1));
  connection.send("data: {\"type\":\"hide\"}\n");
  ASSERT_TRUE(app_.run_until_logged(2));
  const auto second = std::chrono::steady_clock::now();
  connection.send("data: {\"type\":\"hide\"}\n");

  ASSERT_TRUE(app_.run_until([&] { return !app_.pointer_window()->visible; }));
  EXPECT_GE(std::chrono::steady_clock::now() - second, timing_.hide_delay);
}

TEST_F(PointerFeedTest, KeepsTryingUntilTheDaemonListensAndReconnectsAfterEveryLoss) {
  start();
  // No daemon yet: let the feed's first attempts fail before one listens.
  std::this_thread::sleep_for(3 * timing_.reconnect_pause);
  daemon_.listen();

  auto first = daemon_.accept();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->read_request(), kRequest);
  first->send(std::string(kResponseHead) + data_line({{"type", "move"}, {"x", 1}}));
  ASSERT_TRUE(app_.run_until_logged(1));
  first.reset();  // the daemon went away
  const auto lost = std::chrono::steady_clock::now();

  auto second = daemon_.accept();
  ASSERT_TRUE(second);
  EXPECT_GE(std::chrono::steady_clock::now() - lost, timing_.reconnect_pause) << "the feed pauses before it reconnects";
  EXPECT_EQ(second->read_request(), kRequest);
  second->send(std::string(kResponseHead) + "data: {\"type\":\"move\",\"x\":2}\n" +
               "data: {\"type\":\"move\",\"x\":\"\xff\"}\n" + "data: {\"type\":\"move\",\"x\":3}\n");
  // A line that is not UTF-8 ends the stream; nothing after it is read.
  EXPECT_TRUE(second->closed_by_client());

  auto third = daemon_.accept();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->read_request(), kRequest);
  third->send(data_line({{"type", "move"}, {"x", 4}}));
  ASSERT_TRUE(app_.run_until_logged(3));
  EXPECT_EQ(app_.log(), (std::vector<Step>{to_page({{"type", "move"}, {"x", 1}}), to_page({{"type", "move"}, {"x", 2}}),
                                           to_page({{"type", "move"}, {"x", 4}})}));
}

}  // namespace
}  // namespace vantorel::overlay::testing
