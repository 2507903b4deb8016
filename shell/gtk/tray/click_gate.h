#pragma once

// Spaces out clicks that arrive from outside the process, such as a tray host's calls: a burst of
// them, however long, costs the main loop one handler run per spacing. Main thread only.

#include <glib.h>

#include <chrono>
#include <functional>

namespace vantorel::shell::gtk {

class ClickGate {
 public:
  explicit ClickGate(std::chrono::milliseconds spacing) : spacing_(spacing) {}
  ~ClickGate();
  ClickGate(const ClickGate&) = delete;
  ClickGate& operator=(const ClickGate&) = delete;

  // Runs `click` at once when the last click ran at least the spacing ago, else once the spacing
  // is over. Only one click waits: a newer one takes its place, so the newest is the one that runs.
  void offer(std::function<void()> click);

 private:
  static gboolean on_due(gpointer self);
  void run(std::function<void()> click);

  std::chrono::milliseconds spacing_;
  gint64 last_run_ = 0;  // g_get_monotonic_time() of the last run; 0 before the first
  std::function<void()> waiting_;
  guint timer_ = 0;
};

}  // namespace vantorel::shell::gtk
