#pragma once

// Times as they cross the socket: ISO 8601 texts in UTC.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vord {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// "2025-03-01T21:05:09.123Z"
std::string iso_text(TimePoint when);

// Reads "YYYY-MM-DDTHH:MM:SS" with optional fraction and a "Z" or "+HH:MM"/"-HH:MM" offset.
std::optional<TimePoint> parse_iso(std::string_view text);

// Hour and minute in local time, "21:05".
std::string local_clock_text(TimePoint when);

}  // namespace vord
