#pragma once

// Work handed to the GLib main loop from any thread, run in the order it was posted.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vantorel::shell::gtk {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  static std::shared_ptr<MainQueue> create();

  // Any thread. Never waits for the main loop; dropped once the queue is closed.
  void post(std::function<void()> task);
  // Main thread, when the loop has ended: drops what is queued and refuses further tasks.
  void close();

 private:
  MainQueue() = default;
  static int drain(void* self);
  void run_batch();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace vantorel::shell::gtk
