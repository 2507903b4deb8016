// The development daemon as the app and the tests meet it: the built executable in a temporary
// HOME, spoken to over its socket.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/monotonic_clock.h"
#include "dev_daemon.h"

namespace vord::testing {
namespace {

using nlohmann::json;
using std::chrono::system_clock;

constexpr const char* kServer = "https://accounts.example.test";

std::optional<system_clock::time_point> parse_utc(const std::string& text) {
  std::tm parts{};
  int millis = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis) != 7)
    return std::nullopt;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return system_clock::from_time_t(timegm(&parts)) + std::chrono::milliseconds(millis);
}

// Writes whole seconds with a fixed ".000", which is precise enough for the history ages measured
// in days below.
std::string utc_text(system_clock::time_point when) {
  std::time_t seconds = system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
  return text;
}

// An entry without "what" gives an empty string, so the result keeps one element per entry and the
// matchers still see the count.
std::vector<std::string> whats(const json& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.value("what", ""));
  return out;
}

class DevDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon.start()); }

  json pair() { return daemon.call("POST", "/pair", json{{"code", "ABCD1234"}, {"server", kServer}}); }
  std::string state() { return daemon.call("GET", "/status").value("state", ""); }
  std::string start_activity(const json& fields) {
    return daemon.call("POST", "/dev/activity", fields).value("id", "");
  }

  DevDaemon daemon;
};

TEST_F(DevDaemonTest, AFreshDaemonIsUnpairedAndNamesItself) {
  json status = daemon.call("GET", "/status");
  EXPECT_EQ(status["state"], "unpaired");
  EXPECT_EQ(status["activity"], json::array());
  EXPECT_TRUE(status["name"].is_string() && !status["name"].get<std::string>().empty());
  EXPECT_TRUE(status["version"].is_string() && !status["version"].get<std::string>().empty());
  // Absence is checked with contains(), since operator[] on a non-const json would insert the
  // missing key as null.
  EXPECT_FALSE(status.contains("server"));
  EXPECT_FALSE(status.contains("pausedUntil"));
}

TEST_F(DevDaemonTest, PairingTakesFourLettersAndFourDigitsAndAServer) {
  // Each body breaks one rule: letter case, the split into four letters and four digits, the
  // length, a leading space, the JSON type, a missing field, or a server that is empty, not
  // http(s), or has no host.
  const json refused[] = {
      {{"code", "abcd1234"}, {"server", kServer}},
      {{"code", "ABC12345"}, {"server", kServer}},
      {{"code", "ABCD123"}, {"server", kServer}},
      {{"code", "ABCD12345"}, {"server", kServer}},
      {{"code", " ABCD1234"}, {"server", kServer}},
      {{"code", 12345678}, {"server", kServer}},
      {{"server", kServer}},
      {{"code", "ABCD1234"}},
      {{"code", "ABCD1234"}, {"server", ""}},
      {{"code", "ABCD1234"}, {"server", "ftp://files.example"}},
      {{"code", "ABCD1234"}, {"server", "https://"}},
  };
  for (const auto& body : refused) {
    auto reply = daemon.request("POST", "/pair", body);
    ASSERT_FALSE(reply.ok()) << body;
    EXPECT_FALSE(reply.error().empty()) << body;
  }
  // Checked after all the refusals, so a refused body that paired the daemon anyway would show
  // here.
  EXPECT_EQ(state(), "unpaired");

  json status = pair();
  EXPECT_EQ(status["state"], "idle");
  EXPECT_EQ(status["server"], kServer);
}

TEST_F(DevDaemonTest, UnpairingForgetsTheServerAndEndsWhatRuns) {
  pair();
  start_activity({{"kind", "command"}, {"what", "running `ls`"}});
  json status = daemon.call("POST", "/unpair");
  EXPECT_EQ(status["state"], "unpaired");
  EXPECT_FALSE(status.contains("server"));
  EXPECT_EQ(status["activity"], json::array());
  // The running command was moved to the history by the unpairing, and it is the newest entry
  // there.
  EXPECT_EQ(daemon.call("GET", "/history?limit=1")[0]["result"], "stopped");
}

TEST_F(DevDaemonTest, PairNowFinishesAPairingAndKeepsAServerAlreadyGiven) {
  json status = daemon.call("POST", "/dev/pair-now", json::object());
  EXPECT_EQ(status["state"], "idle");
  EXPECT_TRUE(status["server"].is_string());

  pair();
  EXPECT_EQ(daemon.call("POST", "/dev/pair-now", json::object())["server"], kServer);
  EXPECT_EQ(daemon.call("POST", "/dev/pair-now", json{{"server", "http://other.test"}})["server"], "http://other.test");
}

// Walks one daemon through the three meanings of "minutes": a number sets an end time, null pauses
// until resumed, and 0 resumes. The later requests arrive while a pause is already in force, so
// they also show that a new pause replaces the old one.
TEST_F(DevDaemonTest, PauseForAnHourUntilResumedAndResume) {
  pair();
  auto before = system_clock::now();
  json status = daemon.call("POST", "/pause", json{{"minutes", 60}});
  EXPECT_EQ(status["state"], "paused");
  auto until = parse_utc(status.value("pausedUntil", ""));
  ASSERT_TRUE(until) << status;
  // The end time is computed inside the daemon somewhere between the two clock readings, so it
  // must lie an hour after that span; the extra second on either side allows for rounding.
  EXPECT_GE(*until, before + std::chrono::minutes(60) - std::chrono::seconds(1));
  EXPECT_LE(*until, system_clock::now() + std::chrono::minutes(60) + std::chrono::seconds(1));

  status = daemon.call("POST", "/pause", json{{"minutes", nullptr}});
  EXPECT_EQ(status["state"], "paused");
  EXPECT_EQ(status["pausedUntil"], "resume");

  status = daemon.call("POST", "/pause", json{{"minutes", 0}});
  EXPECT_EQ(status["state"], "idle");
  EXPECT_FALSE(status.contains("pausedUntil"));
  // Newest first, so the list reads backwards: the resume, the open-ended pause, then the timed
  // one. The exact end time in the last text varies, hence the prefix match.
  EXPECT_THAT(whats(daemon.call("GET", "/history?limit=10")),
              ::testing::ElementsAre("resumed agents", "paused agents until you resume",
                                     ::testing::StartsWith("paused agents until ")));
}

TEST_F(DevDaemonTest, ATimedPauseEndsOnItsOwn) {
  pair();
  // 0.01 minutes is 0.6 seconds. The paused state is read from the reply itself, because a
  // separate status request might come after the pause has run out.
  EXPECT_EQ(daemon.call("POST", "/pause", json{{"minutes", 0.01}})["state"], "paused");
  EXPECT_TRUE(eventually([&] { return state() == "idle"; }));
  // A pause that expires leaves a different entry from "resumed agents", which a request with 0
  // minutes records.
  EXPECT_EQ(daemon.call("GET", "/history?limit=1")[0]["what"], "the pause ended");
}

TEST_F(DevDaemonTest, APauseOutlivesARestartUntilItsEnd) {
  pair();
  struct Case {
    const char* name;
    json pause;  // the request's minutes
    bool kept;
  };
  for (const Case& c : {Case{"an hour", 60, true}, Case{"until resumed", nullptr, true}, Case{"resumed", 0, false}}) {
    const json paused = daemon.call("POST", "/pause", json{{"minutes", c.pause}});
    ASSERT_TRUE(daemon.terminate()) << c.name;
    ASSERT_TRUE(daemon.start()) << c.name;
    const json status = daemon.call("GET", "/status");
    EXPECT_EQ(status["state"], c.kept ? "paused" : "idle") << c.name;
    EXPECT_EQ(status.value("pausedUntil", json()), paused.value("pausedUntil", json())) << c.name;
  }
}

TEST(DevDaemonPause, APauseThatEndedWhileNoDaemonRanIsNotTakenUp) {
  DevDaemon daemon;
  std::filesystem::create_directories(daemon.data_dir());
  std::ofstream(daemon.data_dir() / "pairing.json") << json{{"server", kServer}}.dump();
  const auto now = system_clock::now();
  for (const std::string& kept : {std::string(R"({"until":")") + utc_text(now - std::chrono::minutes(1)) + "\"}",
                                  std::string("{ not a pause"), std::string(R"({"until":7})")}) {
    std::ofstream(daemon.data_dir() / "pause.json") << kept;
    ASSERT_TRUE(daemon.start()) << kept;
    EXPECT_EQ(daemon.call("GET", "/status")["state"], "idle") << kept;
    EXPECT_FALSE(std::filesystem::exists(daemon.data_dir() / "pause.json")) << kept;
    ASSERT_TRUE(daemon.terminate());
  }
}

TEST(DevDaemonHome, AHomeThatIsNotUtf8MeetsTheAppInTheWorkingDirectory) {
  DevDaemon daemon;
  const auto previous = std::filesystem::current_path();
  const std::string home = std::getenv("HOME");
  // The app's rule: such a HOME gives ./.vantorel, here in the test's own directory.
  std::filesystem::current_path(daemon.home());
  ::setenv("HOME", (home + "/b\xff").c_str(), 1);
  const bool started = daemon.start({{"HOME", home + "/b\xff"}});
  const bool here = std::filesystem::exists(daemon.home() / ".vantorel" / "vord.sock");
  ::setenv("HOME", home.c_str(), 1);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(started);
  EXPECT_TRUE(here);
}

TEST_F(DevDaemonTest, PauseRefusesWhatIsNotAPause) {
  EXPECT_FALSE(daemon.request("POST", "/pause", json{{"minutes", 60}}).ok()) << "unpaired";
  pair();
  const json refused[] = {
      json::object(), {{"minutes", "60"}}, {{"minutes", true}}, {{"minutes", -5}}, {{"minutes", json::array()}}};
  for (const auto& body : refused) EXPECT_FALSE(daemon.request("POST", "/pause", body).ok()) << body;
  EXPECT_EQ(state(), "idle");
}

// The state follows the strongest kind running, not the latest or the first: control outranks
// screen, and screen or screenshot outranks command and app. For screen plus control the answer is
// therefore "controlling" with two activities listed.
TEST_F(DevDaemonTest, RunningActivitiesGiveTheState) {
  struct Case {
    std::vector<std::string> kinds;
    std::string state;
  };
  const Case cases[] = {
      {{"command"}, "working"},
      {{"command", "app"}, "working"},
      {{"screenshot", "screen"}, "sharing"},
      {{"screen", "control"}, "controlling"},
  };
  pair();
  for (const auto& c : cases) {
    for (const auto& kind : c.kinds) start_activity({{"kind", kind}, {"what", "doing " + kind}});
    json status = daemon.call("GET", "/status");
    EXPECT_EQ(status["state"], c.state) << ::testing::PrintToString(c.kinds);
    EXPECT_EQ(status["activity"].size(), c.kinds.size());
    // Clears the activities so that the next case is judged on its own kinds alone.
    EXPECT_EQ(daemon.call("POST", "/stop-all")["state"], "idle");
  }
}

TEST_F(DevDaemonTest, AnActivityCarriesItsFields) {
  pair();
  std::string since = "2025-03-01T21:05:00.000Z";
  std::string id = start_activity(
      {{"kind", "command"}, {"what", "running `git status`"}, {"who", "Coordinator of Home"}, {"since", since}});
  ASSERT_FALSE(id.empty());
  json item = daemon.call("GET", "/status")["activity"][0];
  EXPECT_EQ(item, (json{{"id", id},
                        {"kind", "command"},
                        {"what", "running `git status`"},
                        {"who", "Coordinator of Home"},
                        {"since", since}}));

  std::string now = start_activity({{"kind", "app"}, {"what", "using Notes"}});
  json fresh = daemon.call("GET", "/status")["activity"][1];
  EXPECT_FALSE(fresh.contains("who"));
  EXPECT_TRUE(parse_utc(fresh.value("since", ""))) << fresh;

  EXPECT_FALSE(daemon.request("POST", "/dev/activity", json{{"kind", "command"}}).ok());
  EXPECT_FALSE(
      daemon.request("POST", "/dev/activity", json{{"kind", "command"}, {"what", "x"}, {"since", "yesterday"}}).ok());
}

TEST_F(DevDaemonTest, StopAllPutsEveryActivityInTheHistoryAsStopped) {
  pair();
  start_activity({{"kind", "command"}, {"what", "first"}, {"who", "A"}});
  start_activity({{"kind", "screenshot"}, {"what", "second"}});
  json status = daemon.call("POST", "/stop-all");
  EXPECT_EQ(status["state"], "idle");
  EXPECT_EQ(status["activity"], json::array());

  json history = daemon.call("GET", "/history?limit=300");
  // Exactly two entries also shows that pairing itself leaves nothing in the history.
  ASSERT_EQ(history.size(), 2u);
  for (const auto& entry : history) {
    EXPECT_EQ(entry["result"], "stopped");
    EXPECT_TRUE(parse_utc(entry.value("at", ""))) << entry;
  }
  // Both activities end with the same request, so no order between them is relied on.
  EXPECT_THAT(whats(history), ::testing::UnorderedElementsAre("first", "second"));
}

TEST_F(DevDaemonTest, EndingAnActivityRecordsItsResult) {
  pair();
  std::string id = start_activity({{"kind", "command"}, {"what", "running `make`"}, {"who", "B"}});
  json status =
      daemon.call("POST", "/dev/activity/end", json{{"id", id}, {"result", "failed"}, {"detail", "exit code 1"}});
  EXPECT_EQ(status["state"], "idle");
  json entry = daemon.call("GET", "/history?limit=1")[0];
  EXPECT_EQ(entry["kind"], "command");
  EXPECT_EQ(entry["what"], "running `make`");
  EXPECT_EQ(entry["who"], "B");
  EXPECT_EQ(entry["result"], "failed");
  EXPECT_EQ(entry["detail"], "exit code 1");

  auto again = daemon.request("POST", "/dev/activity/end", json{{"id", id}});
  ASSERT_FALSE(again.ok());
  EXPECT_THAT(again.error(), ::testing::HasSubstr(id));
}

TEST_F(DevDaemonTest, HistoryIsNewestFirstAndCutAtTheLimit) {
  pair();
  for (const char* what : {"one", "two", "three", "four", "five"}) {
    std::string id = start_activity({{"kind", "command"}, {"what", what}});
    daemon.call("POST", "/dev/activity/end", json{{"id", id}});
  }
  EXPECT_THAT(whats(daemon.call("GET", "/history?limit=3")), ::testing::ElementsAre("five", "four", "three"));
  EXPECT_EQ(daemon.call("GET", "/history?limit=0"), json::array());
  EXPECT_EQ(daemon.call("GET", "/history").size(), 5u);
  for (const char* bad : {"/history?limit=abc", "/history?limit=", "/history?limit=-1"})
    EXPECT_FALSE(daemon.request("GET", bad).ok()) << bad;
}

// Both runs share one HOME, so whatever the second daemon knows must have been read from disk. The
// history is compared whole, which covers times and results as well as the texts.
TEST_F(DevDaemonTest, PairingAndHistoryOutliveARestart) {
  pair();
  std::string id = start_activity({{"kind", "app"}, {"what", "using Mail"}});
  daemon.call("POST", "/dev/activity/end", json{{"id", id}, {"result", "refused"}});
  json before = daemon.call("GET", "/history?limit=300");

  // Waits for the process to end before the next start, so the two daemons never run side by side
  // on the same files.
  ASSERT_TRUE(daemon.terminate());
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(daemon.call("GET", "/history?limit=300"), before);
  json status = daemon.call("GET", "/status");
  EXPECT_EQ(status["state"], "idle");
  EXPECT_EQ(status["server"], kServer);
}

std::vector<json> file_lines(const std::filesystem::path& path) {
  std::vector<json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
  return lines;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DevDaemonHistoryFile, EntriesOlderThanThirtyDaysAreDroppedFromTheFileToo) {
  DevDaemon daemon;
  auto now = system_clock::now();
  auto entry = [&](int days_ago, const char* what) {
    return json{{"at", utc_text(now - std::chrono::hours(24 * days_ago))}, {"kind", "command"}, {"what", what}};
  };
  const json kept = entry(29, "kept"), older_kept = entry(29, "kept from the old file");
  std::filesystem::create_directories(daemon.data_dir());
  {
    std::ofstream lines(daemon.data_dir() / "history.jsonl");
    for (const json& line : {entry(31, "too old"), kept, json{{"kind", "command"}, {"what", "no time"}}})
      lines << line.dump() << "\n";
  }
  // The one array an earlier version kept is taken in, then no longer needed.
  std::ofstream(daemon.data_dir() / "history.json") << json::array({older_kept, entry(40, "old")}).dump();

  ASSERT_TRUE(daemon.start());
  const json history = daemon.call("GET", "/history?limit=300");
  EXPECT_EQ(whats(history), (std::vector<std::string>{"kept from the old file", "kept"}));
  EXPECT_EQ(file_lines(daemon.data_dir() / "history.jsonl"), (std::vector<json>{kept, older_kept}))
      << "the file is pruned, oldest first";
  EXPECT_FALSE(std::filesystem::exists(daemon.data_dir() / "history.json"));
}

TEST(DevDaemonHistoryFile, WhatCannotBeReadIsSetAsideNotLost) {
  DevDaemon daemon;
  const json good = {{"at", utc_text(system_clock::now())}, {"kind", "command"}, {"what", "good"}};
  std::filesystem::create_directories(daemon.data_dir());
  std::ofstream(daemon.data_dir() / "history.jsonl") << "{ half a line\n" << good.dump() << "\n[1]\n{\"cut";
  std::ofstream(daemon.data_dir() / "history.json") << "{ half a file";

  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(daemon.call("GET", "/history?limit=300"), json::array({good}));
  EXPECT_EQ(file_text(daemon.data_dir() / "history.jsonl.bad"), "{ half a line\n[1]\n{\"cut\n");
  EXPECT_EQ(file_text(daemon.data_dir() / "history.json.bad"), "{ half a file");
}

TEST_F(DevDaemonTest, EachChangeAddsALineInPlaceOfRewritingTheHistory) {
  pair();
  for (int i = 0; i < 5; ++i) daemon.call("POST", "/pause", json{{"minutes", i % 2 ? 0 : 60}});
  const auto path = daemon.data_dir() / "history.jsonl";
  const std::string before = file_text(path);
  struct stat old_info {};
  ASSERT_EQ(::stat(path.c_str(), &old_info), 0);

  daemon.call("POST", "/dev/activity", json{{"kind", "command"}, {"what", "w"}, {"count", 3}});
  daemon.call("POST", "/stop-all");
  const std::string after = file_text(path);
  struct stat new_info {};
  ASSERT_EQ(::stat(path.c_str(), &new_info), 0);
  EXPECT_EQ(new_info.st_ino, old_info.st_ino) << "the same file, not a new one renamed over it";
  ASSERT_TRUE(after.starts_with(before));
  const auto added = file_lines(path);
  ASSERT_EQ(added.size(), 8u);
  for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(added[i]["result"], "stopped");
  EXPECT_EQ(whats(daemon.call("GET", "/history?limit=300")).size(), 8u);
}

TEST_F(DevDaemonTest, PermissionsAndAskingForThem) {
  EXPECT_EQ(daemon.call("GET", "/permissions"), (json{{"screen", true}, {"accessibility", false}}));
  for (const char* which : {"screen", "accessibility", "automation"})
    EXPECT_TRUE(daemon.request("POST", "/permissions/open", json{{"which", which}}).ok()) << which;
  for (const json& body : {json{{"which", "camera"}}, json{{"which", 1}}, json::object()})
    EXPECT_FALSE(daemon.request("POST", "/permissions/open", body).ok()) << body;
  EXPECT_TRUE(eventually([&] { return daemon.call("GET", "/permissions")["accessibility"] == true; }));
}

TEST_F(DevDaemonTest, DevStateSetsWhatTestsNeed) {
  struct Case {
    json body;
    std::function<void(const json&)> check;
  };
  const Case cases[] = {
      {{{"state", "offline"}}, [](const json& s) { EXPECT_EQ(s["state"], "offline"); }},
      {{{"state", "paused"}}, [](const json& s) { EXPECT_EQ(s["pausedUntil"], "resume"); }},
      {{{"state", nullptr}}, [](const json& s) { EXPECT_EQ(s["state"], "unpaired"); }},
      {{{"paired", true}}, [](const json& s) { EXPECT_EQ(s["state"], "idle"); }},
      {{{"server", "https://b.example"}}, [](const json& s) { EXPECT_EQ(s["server"], "https://b.example"); }},
      {{{"paused", true}}, [](const json& s) { EXPECT_EQ(s["pausedUntil"], "resume"); }},
      {{{"paused", 30}},
       [](const json& s) {
         EXPECT_EQ(s["state"], "paused");
         EXPECT_TRUE(parse_utc(s.value("pausedUntil", ""))) << s;
       }},
      {{{"paused", false}}, [](const json& s) { EXPECT_EQ(s["state"], "idle"); }},
      {{{"name", "Desk"}, {"version", "9.9.9"}, {"updating", "10.0.0"}},
       [](const json& s) {
         EXPECT_EQ(s["name"], "Desk");
         EXPECT_EQ(s["version"], "9.9.9");
         EXPECT_EQ(s["updating"], "10.0.0");
       }},
      {{{"updating", nullptr}}, [](const json& s) { EXPECT_FALSE(s.contains("updating")); }},
      {{{"paired", false}},
       [](const json& s) {
         EXPECT_EQ(s["state"], "unpaired");
         EXPECT_FALSE(s.contains("server"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    c.check(daemon.call("POST", "/dev/state", c.body));
    c.check(daemon.call("GET", "/status"));
  }

  daemon.call("POST", "/dev/state", json{{"accessibility", true}, {"screen", false}});
  EXPECT_EQ(daemon.call("GET", "/permissions"), (json{{"screen", false}, {"accessibility", true}}));

  const json refused[] = {{{"bogus", 1}},      {{"paired", "yes"}}, {{"paused", -1}},
                          {{"server", "x"}},   {{"state", 3}},      {{"paired", false}, {"server", kServer}},
                          {{"name", nullptr}}, {{"screen", "on"}}};
  for (const auto& body : refused) EXPECT_FALSE(daemon.request("POST", "/dev/state", body).ok()) << body;
}

TEST_F(DevDaemonTest, BadRequestsGetAClearErrorAndTheDaemonCarriesOn) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  auto post = [](const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: vord\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
  const Case cases[] = {
      {"body not JSON", post("/pause", "{bad"), 400},
      {"body not an object", post("/pair", "[1,2]"), 400},
      {"body not UTF-8", post("/pair", "{\"code\":\"\xff\"}"), 400},
      {"unknown route", "GET /nope HTTP/1.1\r\nHost: vord\r\n\r\n", 404},
      {"wrong method", "GET /pair HTTP/1.1\r\nHost: vord\r\n\r\n", 404},
      {"lower-case method", "get /status HTTP/1.1\r\n\r\n", 400},
      {"no version", "GET /status\r\n\r\n", 400},
      {"length not a number", "POST /pause HTTP/1.1\r\nContent-Length: 1x\r\n\r\n{", 400},
      {"chunked body", post("/pause", "", "Transfer-Encoding: chunked\r\n"), 400},
      {"body cut short", "POST /pause HTTP/1.1\r\nContent-Length: 40\r\n\r\n{\"minutes\"", 400},
      {"head cut short", "GET /status HTTP/1.1\r\nHost: vord\r\n", 400},
      {"header without colon", "GET /status HTTP/1.1\r\nHost vord\r\n\r\n", 400},
      {"huge body", "POST /pair HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
  };
  for (const auto& c : cases) {
    RawReply reply = daemon.raw(c.bytes);
    EXPECT_EQ(reply.status, c.status) << c.name << "\n" << reply.head;
    EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string()) << c.name;
  }
  EXPECT_EQ(state(), "unpaired");
}

TEST_F(DevDaemonTest, ARepliesHeadFramesItsJsonBody) {
  RawReply reply = daemon.raw(
      "GET /status HTTP/1.1\r\nHost: vord\r\nConnection: close\r\n"
      "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_THAT(reply.head, ::testing::HasSubstr("Content-Type: application/json"));
  EXPECT_THAT(reply.head, ::testing::HasSubstr("Content-Length: " + std::to_string(reply.body.dump().size())));
  EXPECT_EQ(reply.body["state"], "unpaired");
}

TEST_F(DevDaemonTest, EveryRequestIsLoggedWithItsBody) {
  daemon.call("GET", "/history?limit=300");
  pair();
  daemon.raw("POST /pause HTTP/1.1\r\nContent-Length: 4\r\n\r\n{bad");
  EXPECT_THAT(daemon.request_log(),
              ::testing::ElementsAre(
                  json{{"method", "GET"}, {"path", "/status"}, {"body", nullptr}},
                  json{{"method", "GET"}, {"path", "/history?limit=300"}, {"body", nullptr}},
                  json{{"method", "POST"}, {"path", "/pair"}, {"body", {{"code", "ABCD1234"}, {"server", kServer}}}},
                  json{{"method", "POST"}, {"path", "/pause"}, {"body", nullptr}, {"raw", "{bad"}}));
}

TEST_F(DevDaemonTest, AHungRequestHoldsUpOnlyItself) {
  daemon.call("POST", "/dev/hang", json{{"path", "/status"}, {"ms", 5000}, {"count", 1}});
  std::atomic<bool> answered{false};
  auto started = std::chrono::steady_clock::now();
  std::thread hung([&] {
    EXPECT_TRUE(daemon.request("GET", "/status").ok());
    answered = true;
  });
  EXPECT_TRUE(eventually([&] { return daemon.request_log().size() >= 3; }));
  EXPECT_TRUE(daemon.request("GET", "/permissions").ok());
  EXPECT_FALSE(answered) << "the hung request came back before the one after it";
  hung.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
  EXPECT_TRUE(daemon.request("GET", "/status").ok());

  for (const json& body : {json{{"path", "/status"}}, json{{"path", "status"}, {"ms", 10}},
                           json{{"path", "/status"}, {"ms", -1}}, json{{"path", "/status"}, {"ms", 10}, {"count", 0}}})
    EXPECT_FALSE(daemon.request("POST", "/dev/hang", body).ok()) << body;
}

TEST_F(DevDaemonTest, PointerStreamCarriesRecordsAndRawBytes) {
  PointerStream stream(daemon.socket_path());
  ASSERT_TRUE(stream.connected());
  // The head has to be consumed first, or next_line() below would return header lines.
  std::string head = stream.head();
  EXPECT_THAT(head, ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(head, ::testing::HasSubstr("text/event-stream"));

  json record = {{"type", "move"}, {"x", 10}, {"y", 20}, {"ms", 300}};
  // Both readings bracket the request, and the daemon's own write time must fall between them.
  // This works across the two processes because they read the same system-wide monotonic clock.
  const std::int64_t before = vantorel::monotonic_ns();
  json reply = daemon.call("POST", "/dev/pointer", json{{"record", record}});
  const std::int64_t after = vantorel::monotonic_ns();
  // Only this test's stream is open, so the record went to exactly one.
  EXPECT_EQ(reply["streams"], 1);
  ASSERT_TRUE(reply["written_ns"].is_number_integer()) << "the reply says when the record went out";
  EXPECT_GE(reply["written_ns"].get<std::int64_t>(), before);
  EXPECT_LE(reply["written_ns"].get<std::int64_t>(), after);
  EXPECT_EQ(stream.next_record(), record);
  // Reading the blank line also takes it out of the buffer, so the raw lines below come next.
  EXPECT_EQ(stream.next_line(), "") << "a record ends with a blank line";

  // Raw text is passed on unchanged. The CR before each LF therefore survives, whereas the
  // daemon's own records end in a bare LF.
  daemon.call("POST", "/dev/pointer", json{{"raw", ": note\r\ndata: {\"type\":\"hide\"}\r\n\r\n"}});
  EXPECT_EQ(stream.next_line(), ": note\r");
  EXPECT_EQ(stream.next_line(), "data: {\"type\":\"hide\"}\r");

  EXPECT_FALSE(daemon.request("POST", "/dev/pointer", json::object()).ok());
  EXPECT_FALSE(daemon.request("POST", "/dev/pointer", json{{"raw", 5}}).ok());
}

// Nothing is announced here, so the first line after the head can only be the daemon's own.
// next_line() gives up after 30 seconds without data, which bounds how long the keep-alive may
// take.
TEST_F(DevDaemonTest, AQuietPointerStreamGetsKeepAliveComments) {
  PointerStream stream(daemon.socket_path());
  stream.head();
  auto line = stream.next_line();
  ASSERT_TRUE(line) << "no keep-alive came";
  EXPECT_THAT(*line, ::testing::StartsWith(":"));
}

TEST_F(DevDaemonTest, PointerDemoPlaysEveryKindOfAnnouncementOnEveryStream) {
  PointerStream first(daemon.socket_path()), second(daemon.socket_path());
  first.head();
  second.head();
  EXPECT_TRUE(daemon.request("POST", "/pointer/demo").ok());
  for (PointerStream* stream : {&first, &second}) {
    std::vector<std::string> types;
    while (types.empty() || types.back() != "hide") {
      auto record = stream->next_record();
      ASSERT_TRUE(record) << "the demo stopped after " << ::testing::PrintToString(types);
      types.push_back(record->value("type", ""));
    }
    EXPECT_THAT(types, ::testing::ElementsAre("show", "move", "click", "drag", "type", "scroll", "hide"));
  }
}

// Covers plain exit statuses and the restart marker. Status 75 appears with and without
// "restart_app" to show that the marker file comes from that field and not from the status.
TEST_F(DevDaemonTest, DevExitEndsWithTheStatusAndCanAskForAnAppRestart) {
  struct Case {
    json body;
    int status;
    bool marker;
  };
  const Case cases[] = {{{{"status", 0}}, 0, false},
                        {{{"status", 3}}, 3, false},
                        {{{"status", 75}}, 75, false},
                        {{{"status", 75}, {"restart_app", true}}, 75, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    // A marker left by an earlier run would otherwise be taken for this case's result.
    std::filesystem::remove(daemon.data_dir() / "restart-app");
    // The first case uses the daemon from SetUp. Each case ends its daemon, and wait_for_exit()
    // then clears the pid, so the later cases start a new one.
    if (!daemon.running()) {
      ASSERT_TRUE(daemon.start());
    }
    // An exit status holds 8 bits, so 300 is refused, and the daemon must still be there to take
    // the valid request after it.
    EXPECT_FALSE(daemon.request("POST", "/dev/exit", json{{"status", 300}}).ok());
    EXPECT_TRUE(daemon.request("POST", "/dev/exit", c.body).ok());
    auto status = daemon.wait_for_exit();
    ASSERT_TRUE(status);
    // WEXITSTATUS means something only after a normal exit, not after death by a signal.
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    EXPECT_EQ(std::filesystem::exists(daemon.data_dir() / "restart-app"), c.marker);
    EXPECT_FALSE(std::filesystem::exists(daemon.socket_path()));
  }
}

// Both signals must lead to exit status 0 and remove the socket file. A pointer stream is held
// open throughout, so a connected client must not keep the daemon from ending.
TEST_F(DevDaemonTest, TerminateAndInterruptEndCleanlyAndRemoveTheSocket) {
  for (int signal : {SIGTERM, SIGINT}) {
    if (!daemon.running()) {
      ASSERT_TRUE(daemon.start());
    }
    PointerStream open_stream(daemon.socket_path());
    open_stream.head();
    std::optional<int> status;
    if (signal == SIGTERM) {
      status = daemon.terminate();
    } else {
      ::kill(daemon.pid(), SIGINT);
      status = daemon.wait_for_exit();
    }
    ASSERT_TRUE(status) << signal;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << signal;
    EXPECT_FALSE(std::filesystem::exists(daemon.socket_path())) << signal;
    // With the daemon gone the socket reports end of file, so next_line() returns nothing instead
    // of waiting out its time.
    EXPECT_FALSE(open_stream.next_line()) << "the stream ends with the daemon";
  }
}

TEST(DevDaemonSimulation, SimulatedAgentsWorkWhilePaired) {
  DevDaemon daemon;
  ASSERT_TRUE(daemon.start({{"VORD_DEV_SIMULATE", "1"}, {"VORD_DEV_SEED", "7"}}));
  daemon.call("POST", "/dev/pair-now", json::object());
  EXPECT_TRUE(eventually([&] { return !daemon.call("GET", "/status")["activity"].empty(); }, std::chrono::seconds(30)));
}

TEST(DevDaemonSimulation, SimulationCanBeSwitchedOnLater) {
  DevDaemon daemon;
  ASSERT_TRUE(daemon.start());
  daemon.call("POST", "/dev/pair-now", json::object());
  EXPECT_TRUE(daemon.request("POST", "/dev/simulate", json{{"on", true}}).ok());
  EXPECT_TRUE(eventually([&] { return !daemon.call("GET", "/status")["activity"].empty(); }, std::chrono::seconds(40)));
  EXPECT_FALSE(daemon.request("POST", "/dev/simulate", json{{"on", "yes"}}).ok());
}

}  // namespace
}  // namespace vord::testing
