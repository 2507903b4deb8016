#pragma once

// The names under which a backend shows the application to its pages and their engine. Each one
// comes from the application's configuration: no backend makes up a name of its own.

#include <string>

#include "shell/shell.h"

namespace vantorel::shell::core {

struct PageNames {
  std::string scheme;   // the application scheme
  std::string origin;   // the one origin of every page and asset: <scheme>://localhost
  std::string global;   // the bridge's global in every page: window.<global>
  std::string handler;  // the script message handler the relay posts to, named as the scheme
  std::string world;    // the relay's own script world: <scheme>-bridge
};

PageNames page_names(const AppConfig& config);

}  // namespace vantorel::shell::core
