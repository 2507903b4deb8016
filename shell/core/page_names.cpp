#include "shell/core/page_names.h"

namespace vantorel::shell::core {

PageNames page_names(const AppConfig& config) {
  return {.scheme = config.scheme,
          .origin = config.scheme + "://localhost",
          .global = config.page_global,
          .handler = config.scheme,
          .world = config.scheme + "-bridge"};
}

}  // namespace vantorel::shell::core
