#pragma once

// Asks the daemon for its status once a second and hands each record on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "daemon/vord_client.h"

namespace vantorel::daemon {

// What the tray and the pages show while the daemon cannot be asked.
nlohmann::json substitute_status();

// One poll: the daemon's status record, or the substitute when the request fails.
nlohmann::json poll_status(std::chrono::milliseconds time_limit = VordClient::kTimeLimit);

class StatusPoller {
 public:
  using Apply = std::function<void(const nlohmann::json& record)>;

  struct Timing {
    std::chrono::milliseconds period{1000};
    std::chrono::milliseconds time_limit = VordClient::kTimeLimit;  // of one poll
  };

  // More polls than this at once would mean a daemon that holds each for longer than the time
  // limit allows: the next waits for one of them to end.
  static constexpr std::size_t kMostPollsAtOnce = 40;
  // A thread that polled waits this long for the next poll before it ends, so that a daemon that
  // answers keeps one thread busy, not one thread a poll.
  static constexpr std::chrono::seconds kLinger{10};

  explicit StatusPoller(Apply apply) : StatusPoller(std::move(apply), Timing{}) {}
  StatusPoller(Apply apply, Timing timing);

  // Thread body: polls at once, then again `period` after each poll finished. A poll still
  // running after a period is not waited for: the next starts beside it, on another thread, so a
  // daemon that holds one answer back holds up no later one, and a late answer never replaces a
  // newer record. Returns once `stop` is requested and every poll has ended.
  void run(std::stop_token stop = {});

 private:
  // Shared with the threads that poll, which may still be ending when run() returns.
  struct Polls {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::uint64_t> waiting;  // handed to a thread, not yet taken
    std::uint64_t started = 0;          // polls are numbered in the order they start
    std::uint64_t applied = 0;          // the newest poll whose record was handed on
    std::uint64_t finished = 0;         // the newest poll that has ended
    std::size_t running = 0;            // started and not yet ended
    std::size_t threads = 0;
    std::size_t idle = 0;  // threads waiting for a poll
    bool stopping = false;
  };

  // Under the lock: gives poll `number` to a waiting thread or a new one; polls on this thread
  // when no thread can be started.
  void hand_over(std::unique_lock<std::mutex>& lock, std::uint64_t number);
  // A polling thread's body.
  void work(const std::shared_ptr<Polls>& polls);
  void poll(std::uint64_t number);

  Apply apply_;
  Timing timing_;
  std::shared_ptr<Polls> polls_;
};

}  // namespace vantorel::daemon
