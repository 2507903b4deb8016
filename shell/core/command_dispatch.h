#pragma once

// How the pages' calls are answered. A call names one of the application's commands, whose
// arguments are checked before it runs on the main thread or on a worker of the command pool, or
// one of the layer's built-ins, which runs where the configuration grants it to the calling
// window. A command's own failure, thrown or returned, settles the call as an error. Of the
// backend it needs only a way onto the main loop and the page link of a window by its label.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/command_pool.h"
#include "shell/core/page_link.h"
#include "shell/shell.h"

namespace vantorel::shell::core {

class CommandDispatch {
 public:
  struct Backend {
    // Any thread. Queues the task on the main loop.
    std::function<void(std::function<void()>)> post;
    // The page link of the window with this label; null when there is no such window.
    std::function<PageLink*(std::string_view label)> page;
  };
  using Permits = std::function<bool(std::string_view command, std::string_view window_label)>;

  // `permits` is the configuration's grant decision for the built-ins.
  CommandDispatch(std::vector<Command> commands, Permits permits, Backend backend);

  // Main thread. Answers a call of the page in the window `label`; `done` runs on the main thread.
  void dispatch(const std::string& label, const std::string& name, const Json& args, PageLink::Done done);

 private:
  void run(const Command& command, const Json& args, PageLink::Done done);

  Backend backend_;
  Permits permits_;
  std::map<std::string, Command, std::less<>> commands_;
  CommandPool pool_{{}};
};

}  // namespace vantorel::shell::core
