#pragma once

// Runs one action after a fixed delay on a thread of its own, so that the thread scheduling it
// can go straight back to blocking work. Scheduling again replaces an action still pending.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vantorel::overlay {

class DelayedAction {
 public:
  explicit DelayedAction(std::chrono::milliseconds delay);
  // Drops a pending action and joins the thread.
  ~DelayedAction() = default;
  DelayedAction(const DelayedAction&) = delete;
  DelayedAction& operator=(const DelayedAction&) = delete;

  // Any thread. `action` runs on the timer's thread once the delay has passed.
  void schedule(std::function<void()> action);

 private:
  void loop(std::stop_token stop);

  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::function<void()> action_;
  std::chrono::steady_clock::time_point due_;
  std::jthread thread_;  // last, so that it starts after and stops before the members above
};

}  // namespace vantorel::overlay
