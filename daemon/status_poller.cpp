#include "daemon/status_poller.h"

#include <system_error>
#include <thread>

namespace vantorel::daemon {

nlohmann::json substitute_status() { return {{"state", "starting"}, {"activity", nlohmann::json::array()}}; }

nlohmann::json poll_status(std::chrono::milliseconds time_limit) {
  auto reply = VordClient::request("GET", "/status", std::nullopt, time_limit);
  return reply.ok() ? std::move(reply).value() : substitute_status();
}

StatusPoller::StatusPoller(Apply apply, Timing timing)
    : apply_(std::move(apply)), timing_(timing), polls_(std::make_shared<Polls>()) {}

void StatusPoller::run(std::stop_token stop) {
  Polls& polls = *polls_;
  std::unique_lock lock(polls.mutex);
  while (!stop.stop_requested()) {
    if (!polls.changed.wait(lock, stop, [&] { return polls.running < kMostPollsAtOnce; })) break;
    const std::uint64_t number = ++polls.started;
    ++polls.running;
    hand_over(lock, number);
    const bool ended = polls.changed.wait_for(lock, stop, timing_.period, [&] { return polls.finished >= number; });
    if (ended) polls.changed.wait_for(lock, stop, timing_.period, [] { return false; });
  }
  polls.stopping = true;
  polls.changed.notify_all();
  polls.changed.wait(lock, [&] { return polls.running == 0 && polls.threads == 0; });
}

void StatusPoller::hand_over(std::unique_lock<std::mutex>& lock, std::uint64_t number) {
  Polls& polls = *polls_;
  polls.waiting.push_back(number);
  if (polls.idle >= polls.waiting.size()) {
    polls.changed.notify_all();
    return;
  }
  try {
    std::thread([this, shared = polls_] { work(shared); }).detach();
    ++polls.threads;
  } catch (const std::system_error&) {
    // No thread to be had: this one polls, and the next poll waits for it.
    polls.waiting.pop_back();
    lock.unlock();
    poll(number);
    lock.lock();
  }
}

void StatusPoller::work(const std::shared_ptr<Polls>& shared) {
  Polls& polls = *shared;
  std::unique_lock lock(polls.mutex);
  for (;;) {
    ++polls.idle;
    polls.changed.wait_for(lock, kLinger, [&] { return polls.stopping || !polls.waiting.empty(); });
    --polls.idle;
    if (polls.waiting.empty()) break;
    const std::uint64_t number = polls.waiting.front();
    polls.waiting.pop_front();
    lock.unlock();
    poll(number);
    lock.lock();
  }
  // From here on only `shared` is touched: run() may have returned.
  --polls.threads;
  polls.changed.notify_all();
}

void StatusPoller::poll(std::uint64_t number) {
  nlohmann::json record = poll_status(timing_.time_limit);
  Polls& polls = *polls_;
  std::lock_guard lock(polls.mutex);
  // Handed on under the lock, so records reach the tray in the order their polls started.
  if (number > polls.applied) {
    polls.applied = number;
    apply_(record);
  }
  if (number > polls.finished) polls.finished = number;
  --polls.running;
  polls.changed.notify_all();
}

}  // namespace vantorel::daemon
