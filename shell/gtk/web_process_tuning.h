#pragma once

// What the web process is told through its environment, which it inherits from this one. The
// overlay composites its page with hardware acceleration; on a machine without a GPU that runs on
// Mesa's software renderer, whose threads then compete with the page's own for a few cores, and
// whose painting keeps memory after a glide. One renderer thread and painting on the CPU cut the
// pointer's delay and that memory there; a GPU's driver never reads the first, and a hand and a
// name painted on the CPU cost next to nothing. A variable the user has set is left alone.

#include <string>
#include <utility>
#include <vector>

namespace vantorel::shell::gtk {

class WebProcessTuning {
 public:
  // The variables and their values.
  static const std::vector<std::pair<std::string, std::string>>& variables();

  // Sets every variable that is not set. Just before the first view starts the web process.
  static WebProcessTuning apply();

  // Takes back what `apply` set, once the web process has started, so that every program started
  // later (the daemon and the agents' programs, a restarted image) gets the user's own environment.
  void withdraw() const;

 private:
  std::vector<std::string> set_;
};

}  // namespace vantorel::shell::gtk
