// The command workers: a slow command never holds up another, a burst is capped with a clear
// refusal, and the workers of a burst go away again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "shell/core/command_pool.h"
#include "tests/unit/support/waiting.h"

namespace vantorel::shell::core {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Jobs that stay busy until the gate opens.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Runs `count` commands that count themselves in `started` and stay busy until `gate` opens.
void hold(CommandPool& pool, Gate& gate, std::atomic<int>& started, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(pool.run([&] {
      ++started;
      gate.wait();
    }));
  }
}

TEST(CommandPool, ACommandRunsWhileOthersAreStuck) {
  CommandPool pool({.kept = 1, .most = 4, .linger = 10s});
  Gate gate;
  std::atomic<int> stuck{0};
  ASSERT_NO_FATAL_FAILURE(hold(pool, gate, stuck, 3));
  std::atomic<bool> quick{false};
  ASSERT_TRUE(pool.run([&] { quick = true; }));
  EXPECT_TRUE(eventually([&] { return quick.load(); })) << "the quick command waited behind the stuck ones";
  EXPECT_TRUE(eventually([&] { return stuck == 3; }));
  gate.open();
}

TEST(CommandPool, PastTheCapACommandIsRefusedAndLaterOnesRunAgain) {
  CommandPool pool({.kept = 2, .most = 3, .linger = 10s});
  Gate gate;
  std::atomic<int> started{0};
  ASSERT_NO_FATAL_FAILURE(hold(pool, gate, started, 3));
  ASSERT_TRUE(eventually([&] { return started == 3; }));
  EXPECT_FALSE(pool.run([] {}));
  EXPECT_EQ(pool.workers(), 3u);

  gate.open();
  std::atomic<int> later{0};
  // Idle workers take new commands without starting threads; the cap is about busy ones. The
  // released workers become idle one by one, so each command may have to wait for one.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(eventually([&] { return pool.run([&] { ++later; }); }));
  EXPECT_TRUE(eventually([&] { return later == 2; }));
  EXPECT_LE(pool.workers(), 3u);
}

TEST(CommandPool, WorkersBeyondTheKeptOnesEndWhenIdle) {
  CommandPool pool({.kept = 1, .most = 8, .linger = 50ms});
  Gate gate;
  std::atomic<int> started{0};
  ASSERT_NO_FATAL_FAILURE(hold(pool, gate, started, 6));
  ASSERT_TRUE(eventually([&] { return started == 6; }));
  EXPECT_EQ(pool.workers(), 6u);
  gate.open();
  EXPECT_TRUE(eventually([&] { return pool.workers() == 1; }));

  // The kept worker still serves.
  std::atomic<bool> ran{false};
  ASSERT_TRUE(pool.run([&] { ran = true; }));
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(CommandPool, EndingThePoolWaitsForRunningCommands) {
  std::atomic<bool> finished{false};
  {
    CommandPool pool({.kept = 2, .most = 2, .linger = 10s});
    std::atomic<bool> started{false};
    ASSERT_TRUE(pool.run([&] {
      started = true;
      std::this_thread::sleep_for(20ms);
      finished = true;
    }));
    ASSERT_TRUE(eventually([&] { return started.load(); }));
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vantorel::shell::core
