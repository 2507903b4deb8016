#include "shell/core/restart_backoff.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace vantorel::shell::core {

using std::chrono::milliseconds;

RestartHistory next_restart(const std::optional<RestartHistory>& before, milliseconds now) {
  const bool quick = before && now >= before->last && now - before->last < kQuickRestart;
  return {quick ? before->quick + 1 : 0, now};
}

milliseconds restart_delay(const RestartHistory& history) {
  if (history.quick <= 0) return milliseconds(0);
  const int doublings = std::min(history.quick - 1, 16);
  return std::min(milliseconds(1000) * (1 << doublings), kLongestRestartDelay);
}

std::string encode_history(const RestartHistory& history) {
  return std::to_string(history.quick) + ":" + std::to_string(history.last.count());
}

std::optional<RestartHistory> decode_history(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Both numbers whole, unsigned and present.
  auto number = [](std::string_view digits, auto& value) {
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value);
    return error == std::errc{} && ptr == end && value >= 0;
  };
  int quick = 0;
  long long last = 0;
  if (!number(text.substr(0, colon), quick) || !number(text.substr(colon + 1), last)) return std::nullopt;
  return RestartHistory{quick, milliseconds(last)};
}

std::optional<RestartHistory> take_restart_history(std::string_view variable) {
  const std::string name(variable);
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  auto history = decode_history(value);
  ::unsetenv(name.c_str());
  return history;
}

milliseconds steady_now() {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace vantorel::shell::core
