#include "shell/core/bridge_script.h"

namespace vantorel::shell::core {

namespace {

// What both parts are given: the page's global, the handler, and the events they meet by.
std::string applied(std::string_view script, const PageNames& names) {
  const Json given = {{"global", names.global},
                      {"handler", names.handler},
                      {"call", names.world + "-call"},
                      {"reply", names.world + "-reply"}};
  return "(" + std::string(script) + ")(" + given.dump() + ");";
}

}  // namespace

std::string page_script(const PageNames& names) { return applied(kBridgeScript, names); }

std::string relay_script(const PageNames& names) { return applied(kBridgeRelayScript, names); }

}  // namespace vantorel::shell::core
