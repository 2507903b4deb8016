#pragma once

// The shared fake platform, extended for the overlay: one ordered log of what reached the
// overlay window and its page, a scale factor that can fail, and a main-loop queue whose length
// a test can watch, so it can hold the main loop still while the feed keeps reading.

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/support/fake_shell.h"

namespace vantorel::overlay::testing {

struct Step {
  std::string what;  // "window shown", "window hidden", or "emit <label> <event>"
  shell::Json payload;
  std::chrono::steady_clock::time_point when{};
  bool operator==(const Step& other) const { return what == other.what && payload == other.payload; }
};

inline std::ostream& operator<<(std::ostream& out, const Step& step) {
  return out << step.what << (step.payload.is_null() ? "" : " " + step.payload.dump());
}

inline Step window_shown() { return {"window shown", nullptr}; }
inline Step window_hidden() { return {"window hidden", nullptr}; }
inline Step to_page(shell::Json record) { return {"emit pointer pointer", std::move(record)}; }

class Log {
 public:
  void add(Step step) {
    step.when = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  std::vector<Step> steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::vector<Step> steps_;
};

class OverlayWindowFake : public vantorel::testing::FakeWindow {
 public:
  OverlayWindowFake(Log& log, std::string label) : FakeWindow(std::move(label)), log_(log) {}

  std::optional<std::string> scale_error;

  Result<double> scale_factor() override {
    if (scale_error) return Error{*scale_error};
    return scale;
  }
  Result<void> show() override {
    log_.add(window_shown());
    return FakeWindow::show();
  }
  Result<void> hide() override {
    log_.add(window_hidden());
    return FakeWindow::hide();
  }

 private:
  Log& log_;
};

class OverlayApp : public vantorel::testing::FakeApp {
 public:
  // Starts with the window `pointer` and no monitor.
  OverlayApp() {
    screens.clear();
    add_pointer_window();
  }

  OverlayWindowFake& add_pointer_window() {
    auto& slot = windows["pointer"];
    slot = std::make_unique<OverlayWindowFake>(log_, "pointer");
    return static_cast<OverlayWindowFake&>(*slot);
  }
  OverlayWindowFake* pointer_window() { return static_cast<OverlayWindowFake*>(window("pointer")); }

  std::vector<Step> log() { return log_.steps(); }
  std::size_t pending() {
    std::lock_guard lock(queue_mutex_);
    return queue_.size();
  }

  void post(std::function<void()> task) override {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  using FakeApp::emit_to;
  void emit_to(const std::string& label, const std::string& event, shell::PayloadText payload,
               shell::EventOptions options) override {
    log_.add({"emit " + label + " " + event, shell::Json::parse(*payload)});
    FakeApp::emit_to(label, event, std::move(payload), options);
  }

  // The main loop's side: runs every task posted so far, and those they post, in order.
  void run_posted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(queue_mutex_);
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  // Runs the main loop until `done` holds; false when it still does not after a generous time.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      run_posted();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  bool run_until_logged(std::size_t steps) {
    return run_until([&] { return log().size() >= steps; });
  }
  // Waits without running anything, as a busy main loop would.
  bool wait_pending(std::size_t tasks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pending() < tasks) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  Log log_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace vantorel::overlay::testing
