#include "daemon/status_poller.h"

#include <system_error>
#include <thread>

namespace vantorel::daemon {

nlohmann::json substitute_status() {
  return {{"state", "starting"}, {"activity", nlohmann::json::array()}};
}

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
    lock.unlock();
    start_poll(number);
    lock.lock();
    const bool ended =
        polls.changed.wait_for(lock, stop, timing_.period, [&] { return polls.finished >= number; });
    if (ended) polls.changed.wait_for(lock, stop, timing_.period, [] { return false; });
  }
  polls.changed.wait(lock, [&] { return polls.running == 0; });
}

void StatusPoller::start_poll(std::uint64_t number) {
  try {
    std::thread([this, number] { poll(number); }).detach();
  } catch (const std::system_error&) {
    poll(number);
  }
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
