/*
 * A single thread waits first for an action to exist and then for its due time, while schedule
 * changes both under one mutex.
 */
#include "overlay/delayed_action.h"

#include <utility>

namespace vantorel::overlay {

DelayedAction::DelayedAction(std::chrono::milliseconds delay)
    : delay_(delay), thread_([this](std::stop_token stop) { loop(stop); }) {}

void DelayedAction::schedule(std::function<void()> action) {
  {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
    due_ = std::chrono::steady_clock::now() + delay_;
  }
  wake_.notify_one();
}

void DelayedAction::loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (wake_.wait(lock, stop, [this] { return static_cast<bool>(action_); })) {
    const auto due = due_;
    // Woken early by a new schedule: start over with its due time.
    if (wake_.wait_until(lock, stop, due, [this, due] { return due_ != due; })) continue;
    // A stop also ends the timed wait, and without this check the pending action would run early.
    if (stop.stop_requested()) return;
    auto action = std::exchange(action_, nullptr);
    // Unlocked so that the action can itself call schedule without deadlocking.
    lock.unlock();
    action();
    lock.lock();
  }
}

}  // namespace vantorel::overlay
