/*
 * Sets a few environment variables for a child process to inherit, and remembers which ones it set
 * so that withdraw removes no others.
 */
#include "shell/gtk/web_process_tuning.h"

#include <cstdlib>

namespace vantorel::shell::gtk {

const std::vector<std::pair<std::string, std::string>>& WebProcessTuning::variables() {
  static const std::vector<std::pair<std::string, std::string>> kVariables = {
      {"LP_NUM_THREADS", "1"},
      {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
  };
  return kVariables;
}

WebProcessTuning WebProcessTuning::apply() {
  WebProcessTuning tuning;
  for (const auto& [name, value] : variables()) {
    // A variable set to an empty string also counts as set.
    if (std::getenv(name.c_str())) continue;
    ::setenv(name.c_str(), value.c_str(), 0);
    tuning.set_.push_back(name);
  }
  return tuning;
}

void WebProcessTuning::withdraw() const {
  for (const std::string& name : set_) ::unsetenv(name.c_str());
}

}  // namespace vantorel::shell::gtk
