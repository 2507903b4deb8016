#include "dev/vord/simulation.h"

#include <array>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vord {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kCheckEvery(200);

struct Outcome {
  const char* result;
  const char* detail;  // may be null
  int weight;
};

// Both duration bounds are inclusive. Weights are relative and need no fixed sum: the four
// scenarios weigh 10, 5, 4 and 1, so a command is drawn in 10 of 20 cases and a control session in
// 1 of 20.
struct Scenario {
  const char* kind;
  std::vector<const char*> whats;
  int min_ms;
  int max_ms;
  std::vector<Outcome> outcomes;
  int weight;
};

const std::array<const char*, 3> kAgents = {"Coordinator of Home", "Coordinator of Test", "Researcher of Home"};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"command",
       {"running `git status`", "running `npm test`", "running `make -j4`", "running `ls -la ~/Projects`",
        "running `python3 -m pytest tests/`"},
       2000,
       8000,
       {{"ok", nullptr, 14},
        {"failed", "exit code 1", 3},
        {"failed", "exit code 2", 1},
        {"refused", "not allowed on this computer", 2}},
       10},
      {"screenshot",
       {"taking a screenshot of the desktop", "taking a screenshot of Firefox", "taking a screenshot of Terminal"},
       1000,
       3000,
       {{"ok", nullptr, 17}, {"refused", "screen recording isn't allowed", 3}},
       5},
      {"app",
       {"using Notes", "using Calendar", "using Mail", "using Files"},
       3000,
       10000,
       {{"ok", nullptr, 7}, {"failed", "the app didn't answer", 2}, {"refused", "paused", 1}},
       4},
      {"control",
       {"controlling the mouse and keyboard in Notes", "controlling the mouse and keyboard in Firefox"},
       6000,
       12000,
       {{"ok", nullptr, 1}},
       1},
  };
  return all;
}

}  // namespace

// Holds every random choice for one activity, so a worker never touches `random_`. `pointer` stays
// empty for kinds other than control.
struct Simulation::Plan {
  std::string kind;
  std::string what;
  std::string who;
  milliseconds length;
  std::string result;
  std::optional<std::string> detail;
  // Pointer records of a control session, each after its pause.
  std::vector<std::pair<milliseconds, nlohmann::json>> pointer;
};

Simulation::Simulation(Store& store, PointerStreams& pointer, std::uint32_t seed, bool on)
    : store_(store), pointer_(pointer), random_(seed), on_(on) {
  std::thread([this] { run(); }).detach();
}

void Simulation::set_on(bool on) {
  std::lock_guard lock(mutex_);
  on_ = on;
  changed_.notify_all();
}

void Simulation::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto wait = milliseconds(std::uniform_int_distribution<int>(2000, 6000)(random_));
    changed_.wait_for(lock, wait);
    if (!on_ || running_ >= kMaxRunning) continue;
    lock.unlock();
    bool may_work = store_.agents_may_work();
    lock.lock();
    if (!may_work) continue;
    Plan plan = draw_plan();
    ++running_;
    try {
      std::thread([this, plan = std::move(plan)]() mutable { carry_out(std::move(plan)); }).detach();
    } catch (const std::system_error&) {
      --running_;
    }
  }
}

Simulation::Plan Simulation::draw_plan() {
  const auto& all = scenarios();
  std::vector<int> weights;
  for (const auto& s : all) weights.push_back(s.weight);
  const Scenario& scenario = all[std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(random_)];

  Plan plan;
  plan.kind = scenario.kind;
  plan.what = scenario.whats[std::uniform_int_distribution<std::size_t>(0, scenario.whats.size() - 1)(random_)];
  plan.who = kAgents[std::uniform_int_distribution<std::size_t>(0, kAgents.size() - 1)(random_)];
  plan.length = milliseconds(std::uniform_int_distribution<int>(scenario.min_ms, scenario.max_ms)(random_));

  std::vector<int> outcome_weights;
  for (const auto& o : scenario.outcomes) outcome_weights.push_back(o.weight);
  const Outcome& outcome =
      scenario
          .outcomes[std::discrete_distribution<std::size_t>(outcome_weights.begin(), outcome_weights.end())(random_)];
  plan.result = outcome.result;
  if (outcome.detail) plan.detail = outcome.detail;

  if (plan.kind == "control") {
    auto gap = [&] { return milliseconds(std::uniform_int_distribution<int>(500, 1000)(random_)); };
    auto x = [&] { return std::uniform_int_distribution<int>(40, 1240)(random_); };
    auto y = [&] { return std::uniform_int_distribution<int>(40, 760)(random_); };
    plan.pointer.push_back({milliseconds(300), {{"type", "show"}, {"who", plan.who}}});
    int steps = std::uniform_int_distribution<int>(3, 6)(random_);
    for (int i = 0; i < steps; ++i) {
      int px = x(), py = y();
      plan.pointer.push_back({gap(), {{"type", "move"}, {"x", px}, {"y", py}, {"ms", 500}}});
      switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
        case 0:
          plan.pointer.push_back({gap(), {{"type", "click"}, {"x", px}, {"y", py}, {"count", 1}, {"button", "left"}}});
          break;
        case 1:
          plan.pointer.push_back({gap(), {{"type", "type"}, {"label", "Meeting notes"}}});
          break;
        default:
          plan.pointer.push_back({gap(), {{"type", "scroll"}, {"dy", 120}}});
          break;
      }
    }
  }
  return plan;
}

void Simulation::carry_out(Plan plan) {
  std::string id = store_.start_activity(plan.kind, plan.what, plan.who, Clock::now());
  auto ends_at = std::chrono::steady_clock::now() + plan.length;
  auto still_running = [&] { return store_.running(id); };

  bool shown = false;
  for (const auto& [pause, record] : plan.pointer) {
    std::this_thread::sleep_for(pause);
    if (!still_running()) break;
    pointer_.announce(record);
    shown = true;
  }
  while (std::chrono::steady_clock::now() < ends_at && still_running()) std::this_thread::sleep_for(kCheckEvery);
  if (shown) pointer_.announce({{"type", "hide"}});
  store_.end_activity(id, plan.result, plan.detail);

  std::lock_guard lock(mutex_);
  --running_;
}

}  // namespace vord
