#pragma once

// The daemon announces, a moment ahead, what the agent's pointer is about to do. The feed holds
// one long-lived stream of these announcements, brings the overlay to the front or takes it away,
// and hands the records on to the overlay page as the event `pointer`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "overlay/delayed_action.h"
#include "shell/shell.h"

namespace vantorel::overlay {

class PointerFeed {
 public:
  struct Timing {
    std::chrono::milliseconds reconnect_pause{2000};  // after a failed connect or a lost stream
    std::chrono::milliseconds hide_delay{400};        // lets the page fade the hand out first
  };

  PointerFeed();
  explicit PointerFeed(Timing timing);

  // The application's feed thread: a feed that cannot be made, since the system would start no
  // thread for its timer, is reported on standard error and tried again after a pause.
  [[noreturn]] static void run_for_good(shell::App& app);

  // The thread body: connects, streams, and reconnects after every loss, for as long as the
  // process lives. Returns only once `stop` is requested and the current stream has ended.
  // Never waits for the main loop: everything it does to windows and pages is posted, in order.
  void run(shell::App& app, std::stop_token stop = {});

 private:
  void stream(shell::App& app, int socket);
  void dispatch(shell::App& app, nlohmann::json record);

  const Timing timing_;
  // Counts the requests that bring the overlay forward or take it away. A delayed hide is applied
  // only while it is still the latest of them, so a later show or reveal cancels it.
  const std::shared_ptr<std::atomic<std::uint64_t>> overlay_requests_;
  DelayedAction delayed_hide_;
};

}  // namespace vantorel::overlay
