#pragma once

// The worker threads that run the pages' commands. A command never waits behind another: it goes
// to an idle worker, or to a new one while fewer than `most` exist; past that it is refused.
// Workers beyond `kept` end after `linger` without work, so a burst does not leave threads behind.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::shell::core {

class CommandPool {
 public:
  struct Limits {
    std::size_t kept = 4;
    std::size_t most = 32;
    std::chrono::milliseconds linger{10000};
  };

  explicit CommandPool(Limits limits);
  // Waits for the jobs that are running and ends every worker.
  ~CommandPool();

  CommandPool(const CommandPool&) = delete;
  CommandPool& operator=(const CommandPool&) = delete;

  // Any thread. Starts `job` at once on a worker; false when `most` workers are all busy or no
  // thread can be started. `job` must not throw.
  bool run(std::function<void()> job);

  // Any thread. Workers alive now, busy or idle.
  std::size_t workers();

 private:
  void work();
  void reap(std::unique_lock<std::mutex>& lock);

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // never longer than the number of idle workers
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> finished_;  // workers that ended and wait to be joined
};

}  // namespace vantorel::shell::core
