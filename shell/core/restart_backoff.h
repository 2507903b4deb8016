#pragma once

// Restarts asked for by the daemon follow each other through a chain of process images. A daemon
// that asks again at once must not spin the app: each restart that comes soon after the one before
// waits longer, doubling up to a minute; a quiet spell starts the count afresh. The history travels
// to the next image in one environment variable, which the new image takes out of its environment.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::shell::core {

struct RestartHistory {
  int quick = 0;                      // restarts in a row, each soon after the one before
  std::chrono::milliseconds last{0};  // when the last one happened, on the steady clock
};

inline constexpr std::chrono::milliseconds kQuickRestart{std::chrono::minutes(2)};
inline constexpr std::chrono::milliseconds kLongestRestartDelay{std::chrono::minutes(1)};

// The history after a restart at `now`, following `before` (nothing: the first of this chain).
RestartHistory next_restart(const std::optional<RestartHistory>& before, std::chrono::milliseconds now);

// How long the restart recorded last in `history` waits: nothing for the first of a run, then
// 1 s, 2 s, 4 s … up to kLongestRestartDelay.
std::chrono::milliseconds restart_delay(const RestartHistory& history);

std::string encode_history(const RestartHistory& history);
std::optional<RestartHistory> decode_history(std::string_view text);

// Reads the history left by the image before this one in the environment variable `variable`
// and removes it from the environment, so no child inherits it. Call before any thread starts.
std::optional<RestartHistory> take_restart_history(std::string_view variable);

// The steady clock's reading, which goes on across an exec.
std::chrono::milliseconds steady_now();

}  // namespace vantorel::shell::core
