#include "shell/core/notice.h"

#include <utility>

#include "base/error_line.h"

namespace vantorel::shell::core {

namespace {

std::string& notice_name() {
  static std::string name;
  return name;
}

}  // namespace

void set_notice_name(std::string name) { notice_name() = std::move(name); }

void notice(std::string_view text) {
  const std::string& name = notice_name();
  write_error_line(name.empty() ? std::string(text) : name + ": " + std::string(text));
}

}  // namespace vantorel::shell::core
