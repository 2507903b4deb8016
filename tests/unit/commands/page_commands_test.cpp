#include "daemon/page_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "tests/unit/support/fake_shell.h"

namespace vantorel::daemon {
namespace {

using nlohmann::json;

// A request as the daemon hook received it; body is empty when the command passed none, which
// differs from a JSON null.
struct Sent {
  std::string method;
  std::string path;
  std::optional<json> body;
};

class PageCommandsTest : public ::testing::Test {
 protected:
  // The hooks capture this and read the members at call time, so a test can change reply, failure
  // or autostart after the commands are built.
  PageCommandsTest() {
    commands = page_commands({
        .request = [this](std::string_view method, std::string_view path,
                          const std::optional<json>& body) -> Result<json> {
          std::lock_guard lock(mutex);
          // Recorded before the failure check, so failed requests appear in sent as well.
          sent.push_back({std::string(method), std::string(path), body});
          if (failure) return Error{*failure};
          return reply;
        },
        .apply_status = [this](const json& record) { applied.push_back(record); },
        .autostart = [this]() -> shell::Autostart* { return autostart; },
        .quit = [this] { ++quits; },
    });
  }

  Result<json> call(const std::string& name, const json& args = json::object()) {
    for (const auto& command : commands) {
      if (command.name == name) return command.run(args);
    }
    // An unknown name comes back as an error, so a mistyped name fails a test that expects
    // success.
    return Error{"no command " + name};
  }

  const shell::Command& command(const std::string& name) {
    for (const auto& command : commands) {
      if (command.name == name) return command;
    }
    // A reference has to refer to something, so a missing command throws, which the test framework
    // reports as a failure.
    throw std::runtime_error("no command " + name);
  }

  std::vector<shell::Command> commands;
  std::mutex mutex;
  std::vector<Sent> sent;
  std::vector<json> applied;
  // Has a state, so commands that pass their reply to the tray do so by default.
  json reply = json{{"state", "idle"}, {"activity", json::array()}};
  std::optional<std::string> failure;
  testing::FakeAutostart switch_;
  // Declared after switch_, whose address it takes.
  shell::Autostart* autostart = &switch_;
  int quits = 0;
};

// Comparing whole maps catches a missing or extra command as well as one that runs in the wrong
// place.
TEST_F(PageCommandsTest, TheSixCommandsRunWhereTheyShould) {
  std::map<std::string, shell::Command::Runs> runs;
  for (const auto& c : commands) runs[c.name] = c.runs;
  using R = shell::Command::Runs;
  EXPECT_EQ(runs, (std::map<std::string, R>{{"status", R::Worker},
                                            {"stop_all", R::Worker},
                                            {"pair", R::Worker},
                                            {"vord_call", R::Worker},
                                            {"login_item", R::MainThread},
                                            {"quit", R::MainThread}}));
  const auto& pair = command("pair");
  ASSERT_EQ(pair.args.size(), 2u);
  EXPECT_TRUE(pair.args[0].required);
  EXPECT_EQ(pair.args[0].type, shell::ArgType::String);
  EXPECT_FALSE(command("login_item").args[0].required);
}

// The default reply carries a state, so an empty applied list shows that status holds it back on
// purpose.
TEST_F(PageCommandsTest, StatusAsksTheDaemonAndLeavesTheTrayAlone) {
  auto result = call("status");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), reply);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].path, "/status");
  EXPECT_TRUE(applied.empty());
}

// The pairing code is forwarded with its spaces and lower case intact; this layer does not tidy
// it.
TEST_F(PageCommandsTest, StopAllAndPairGoThroughTheTrayOnSuccessOnly) {
  ASSERT_TRUE(call("stop_all").ok());
  EXPECT_EQ(sent[0].path, "/stop-all");
  EXPECT_FALSE(sent[0].body);
  ASSERT_TRUE(call("pair", {{"code", " abcd1234 "}, {"server", "https://x"}}).ok());
  EXPECT_EQ(sent[1].path, "/pair");
  EXPECT_EQ(*sent[1].body, (json{{"code", " abcd1234 "}, {"server", "https://x"}}));
  EXPECT_EQ(applied.size(), 2u);

  failure = "vord isn't running yet";
  auto result = call("pair", {{"code", "ABCD1234"}, {"server", "https://x"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "vord isn't running yet");
  // Still the two records from the successful calls: the failed pairing added none.
  EXPECT_EQ(applied.size(), 2u);
}

// Method and path must match exactly, so a lower-case method or a trailing slash is refused. The
// path is compared up to the question mark, and the refusal quotes just that part: "/pair?x=1" is
// reported as "/pair". A space, line break or NUL in the query refuses a path that is otherwise
// allowed. The NUL case gives its length, 11, because the string would otherwise end at the NUL
// and lose the part being tested.
TEST_F(PageCommandsTest, VordCallRefusesWhatIsNotOnTheAllowList) {
  struct Case {
    std::string method, path, refusal;
  } cases[] = {
      {"get", "/history", "not allowed: get /history"},
      {"GET", "/history/", "not allowed: GET /history/"},
      {"GET", "/status", "not allowed: GET /status"},
      {"POST", "/stop-all", "not allowed: POST /stop-all"},
      {"POST", "/pair?x=1", "not allowed: POST /pair"},
      {"GET", "/history HTTP/1.1\r\nX: y", "not allowed: GET /history HTTP/1.1\r\nX: y"},
      {"GET", "/history?limit=1\r\nX-Injected: 1", "not allowed: GET /history"},
      {"GET", "/history?a b", "not allowed: GET /history"},
      {"GET", std::string("/history?\0x", 11), "not allowed: GET /history"},
      {"GET\r\n", "/history", "not allowed: GET\r\n /history"},
      {"POST", "/pause\t", "not allowed: POST /pause\t"},
  };
  for (const auto& c : cases) {
    auto result = call("vord_call", {{"method", c.method}, {"path", c.path}});
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error(), c.refusal);
  }
  EXPECT_TRUE(sent.empty()) << "a refused call must never reach the daemon";
}

TEST_F(PageCommandsTest, VordCallSendsTheWholePathAndTheBodyWhenThereIsOne) {
  reply = json::array();
  ASSERT_TRUE(call("vord_call", {{"method", "GET"}, {"path", "/history?limit=300"}}).ok());
  ASSERT_TRUE(call("vord_call", {{"method", "POST"}, {"path", "/pause"}, {"body", nullptr}}).ok());
  ASSERT_TRUE(call("vord_call", {{"method", "POST"}, {"path", "/pause"}, {"body", {{"minutes", 15}}}}).ok());
  EXPECT_EQ(sent[0].path, "/history?limit=300");
  EXPECT_FALSE(sent[0].body);
  EXPECT_FALSE(sent[1].body) << "a null body is no body";
  EXPECT_EQ(*sent[2].body, (json{{"minutes", 15}}));
}

// What counts is that the reply is an object with a state key, whatever its value. The null state
// is applied; the object without the key and the array holding a record are not, which leaves one.
TEST_F(PageCommandsTest, VordCallAppliesOnlyRepliesWithAState) {
  reply = json{{"state", nullptr}};
  ASSERT_TRUE(call("vord_call", {{"method", "POST"}, {"path", "/pause"}}).ok());
  reply = json{{"screen", true}};
  ASSERT_TRUE(call("vord_call", {{"method", "GET"}, {"path", "/permissions"}}).ok());
  reply = json::array({json{{"state", "idle"}}});
  ASSERT_TRUE(call("vord_call", {{"method", "GET"}, {"path", "/history"}}).ok());
  EXPECT_EQ(applied.size(), 1u);
}

TEST_F(PageCommandsTest, LoginItemReportsAndSwitches) {
  switch_.enabled = true;
  EXPECT_EQ(call("login_item").value(), json(true));
  // A null enabled means the same as leaving it out: report the setting without changing it.
  EXPECT_EQ(call("login_item", {{"enabled", nullptr}}).value(), json(true));
  EXPECT_EQ(call("login_item", {{"enabled", false}}).value(), json(false));
  EXPECT_FALSE(switch_.enabled);
  EXPECT_EQ(call("login_item", {{"enabled", true}}).value(), json(true));

  // The switch's own error text has to reach the page unchanged.
  switch_.failure = "can't write the autostart entry";
  auto result = call("login_item", {{"enabled", false}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "can't write the autostart entry");
}

TEST_F(PageCommandsTest, QuitAsksTheApplicationToExit) {
  auto result = call("quit");
  ASSERT_TRUE(result.ok());
  // The command has nothing to report, so success carries a JSON null.
  EXPECT_TRUE(result.value().is_null());
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace vantorel::daemon
