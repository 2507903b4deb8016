#pragma once

// Strict reading of a response body as exactly one JSON value.

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vantorel::daemon {

// Deeper nesting is refused so that a hostile body cannot exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// One JSON value, optionally surrounded by space, tab, CR and LF, and nothing else. Errors read
// "<description> at line <L> column <C>": L counts from 1, C is the number of bytes of that line
// up to and including the offending one (0 when the error is at the start of a line or at the
// end of an empty body).
Result<nlohmann::json> parse_json_body(std::string_view body);

}  // namespace vantorel::daemon
