#include "dev/vord/time_text.h"

#include <cstdio>
#include <ctime>

namespace vord {
namespace {

// Needs exactly the given number of ASCII digits, with no sign or space. On failure neither the
// cursor nor the output changes.
bool read_number(std::string_view text, std::size_t& at, std::size_t digits, int& out) {
  if (at + digits > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += digits;
  out = value;
  return true;
}

bool expect(std::string_view text, std::size_t& at, char wanted) {
  if (at >= text.size() || text[at] != wanted) return false;
  ++at;
  return true;
}

}  // namespace

std::string iso_text(TimePoint when) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

std::optional<TimePoint> parse_iso(std::string_view text) {
  std::size_t at = 0;
  std::tm parts{};
  int year, month, day, hour, minute, second;
  if (!read_number(text, at, 4, year) || !expect(text, at, '-') || !read_number(text, at, 2, month) ||
      !expect(text, at, '-') || !read_number(text, at, 2, day) || !expect(text, at, 'T') ||
      !read_number(text, at, 2, hour) || !expect(text, at, ':') || !read_number(text, at, 2, minute) ||
      !expect(text, at, ':') || !read_number(text, at, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  long millis = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    long scale = 100;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      millis += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }

  long offset_minutes = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int offset_hours, offset_mins;
    if (!read_number(text, at, 2, offset_hours) || !expect(text, at, ':') || !read_number(text, at, 2, offset_mins))
      return std::nullopt;
    offset_minutes = sign * (offset_hours * 60L + offset_mins);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  std::time_t seconds = timegm(&parts);
  return Clock::from_time_t(seconds) - std::chrono::minutes(offset_minutes) + std::chrono::milliseconds(millis);
}

std::string local_clock_text(TimePoint when) {
  std::time_t seconds = Clock::to_time_t(when);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", parts.tm_hour, parts.tm_min);
  return text;
}

}  // namespace vord
