// The pages' calls as the dispatch answers them, over a main loop of the test's own: which
// command runs, where, under which grant, and what the page is told when it does not.

#include "shell/core/command_dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace vantorel::shell::core {
namespace {

class NoEngine final : public PageTransport {
 public:
  bool has_page() const override { return false; }
  void deliver(const std::vector<PageEvent>&, std::function<void()>) override {}
};

// Tasks posted from any thread, run when the test turns the loop.
class MainLoop {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs what was posted until `done` holds or a deadline passes.
  bool turn_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task();
      if (tasks.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

Command command(std::string name, Command::Runs runs, std::function<Result<Json>(const Json&)> run,
                std::vector<ArgSpec> args = {}) {
  return Command{std::move(name), runs, std::move(args), std::move(run)};
}

class CommandDispatchTest : public ::testing::Test {
 protected:
  std::vector<Command> commands() {
    const auto main_thread = std::this_thread::get_id();
    const auto where = [main_thread](const Json&) -> Result<Json> {
      return Json(std::this_thread::get_id() == main_thread ? "main" : "worker");
    };
    return {
        command("echo", Command::Runs::MainThread, [](const Json& args) -> Result<Json> { return args; },
                {{"text", ArgType::String, true}, {"loud", ArgType::Bool}}),
        command("on_main", Command::Runs::MainThread, where),
        command("on_worker", Command::Runs::Worker, where),
        command("fail", Command::Runs::Worker, [](const Json&) -> Result<Json> { return Error{"no luck"}; }),
        command("throw", Command::Runs::MainThread,
                [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); }),
        command("throw_odd", Command::Runs::Worker, [](const Json&) -> Result<Json> { throw 5; }),
        command("empty", Command::Runs::MainThread, nullptr),
    };
  }

  // "value:<JSON text>" or "error:<text>", as the page would be answered.
  std::string call(CommandDispatch& dispatch, const std::string& label, const std::string& name,
                   const Json& args = Json::object()) {
    std::optional<std::string> answer;
    dispatch.dispatch(label, name, args, [&](Result<PayloadText> result) {
      EXPECT_FALSE(answer) << "settled twice";
      answer = result ? "value:" + *result.value() : "error:" + result.error();
    });
    EXPECT_TRUE(loop.turn_until([&] { return answer.has_value(); })) << name << " never settled";
    return answer.value_or("");
  }

  CommandDispatch::Backend backend() {
    return {.post = [this](std::function<void()> task) { loop.post(std::move(task)); },
            .page = [this](std::string_view label) -> PageLink* {
              if (label == "main") return main.get();
              if (label == "other") return other.get();
              return nullptr;
            }};
  }

  MainLoop loop;
  NoEngine engine;
  std::shared_ptr<PageLink> main = PageLink::create(engine, nullptr, std::make_shared<PayloadStore>(), "app://x");
  std::shared_ptr<PageLink> other = PageLink::create(engine, nullptr, std::make_shared<PayloadStore>(), "app://x");
};

TEST_F(CommandDispatchTest, AnswersEachCallByTheCommandItNamesUnderTheGrants) {
  // The window `main` is granted the event built-ins and one the layer does not have.
  CommandDispatch dispatch(
      commands(),
      [](std::string_view command, std::string_view label) {
        return label == "main" && (command.starts_with("event:") || command == "app:version");
      },
      backend());
  struct Case {
    std::string label;
    std::string name;
    Json args;
    std::string answer;
  };
  const Case cases[] = {
      {"main", "echo", {{"text", "a \"quoted\" line"}}, R"(value:{"text":"a \"quoted\" line"})"},
      {"main", "echo", {{"text", "hi"}, {"loud", nullptr}}, R"(value:{"loud":null,"text":"hi"})"},
      {"main", "echo", {{"text", 5}}, "error:command echo: argument `text` must be a string"},
      {"main", "echo", {{"text", "hi"}, {"loud", "yes"}}, "error:command echo: argument `loud` must be a boolean"},
      {"main", "echo", Json::object(), "error:command echo: missing required argument `text`"},
      {"main", "echo", Json::array(), "error:command echo: arguments must be an object"},
      {"main", "on_main", nullptr, R"(value:"main")"},
      {"main", "on_worker", nullptr, R"(value:"worker")"},
      {"other", "on_worker", nullptr, R"(value:"worker")"},
      {"main", "fail", nullptr, "error:no luck"},
      {"main", "throw", nullptr, "error:command throw failed: boom"},
      {"main", "throw_odd", nullptr, "error:command throw_odd failed"},
      {"main", "empty", nullptr, "error:command empty has nothing to run"},
      {"main", "nope", nullptr, "error:unknown command: nope"},
      {"gone", "echo", {{"text", "hi"}}, "error:command echo refused: its window is gone"},
      // Granted but not one the layer has, and one it has but not granted here: refused alike.
      {"main", "app:version", nullptr, "error:command app:version is not allowed in window `main`"},
      {"main", "event:emit", {{"event", "status"}}, "error:command event:emit is not allowed in window `main`"},
      {"other", "event:listen", {{"event", "e"}}, "error:command event:listen is not allowed in window `other`"},
      {"main", "event:listen", Json::object(), "error:command event:listen: missing required argument `event`"},
      {"main", "event:unlisten", {{"id", "x"}}, "error:command event:unlisten: argument `id` must be a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(dispatch, c.label, c.name, c.args), c.answer) << c.label << " " << c.name;
}

TEST_F(CommandDispatchTest, TheEventBuiltinsActOnTheCallersPage) {
  CommandDispatch dispatch(
      {}, [](std::string_view, std::string_view) { return true; }, backend());
  EXPECT_EQ(call(dispatch, "other", "event:listen", {{"event", "status"}}), "value:1");
  EXPECT_TRUE(other->listens_to("status"));
  EXPECT_FALSE(main->listens_to("status"));
  EXPECT_EQ(call(dispatch, "other", "event:unlisten", {{"id", 1e300}}), "value:null") << "no listener's id";
  EXPECT_EQ(call(dispatch, "other", "event:unlisten", {{"id", 0}}), "value:null") << "no listener's id";
  EXPECT_TRUE(other->listens_to("status"));
  EXPECT_EQ(call(dispatch, "other", "event:unlisten", {{"id", 1}}), "value:null");
  EXPECT_FALSE(other->listens_to("status"));
}

TEST_F(CommandDispatchTest, WithoutAGrantDecisionNoBuiltinRuns) {
  CommandDispatch dispatch({}, nullptr, backend());
  EXPECT_EQ(call(dispatch, "main", "event:listen", {{"event", "status"}}),
            "error:command event:listen is not allowed in window `main`");
  EXPECT_FALSE(main->listens_to("status"));
}

}  // namespace
}  // namespace vantorel::shell::core
