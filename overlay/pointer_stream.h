#pragma once

// The daemon's /pointer stream as records: which lines carry one, and reading them off a socket.

#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantorel::overlay {

// The record carried by one line of the stream (its line end already removed): the rest of a line
// that starts with "data: ", when that rest is exactly one JSON value with white space around it
// at most and nests no deeper than the client's answers may. Nothing for every other line.
std::optional<nlohmann::json> pointer_record(std::string_view line);

// Reads the stream on `socket` line by line and hands each record on, until the stream ends, a
// read fails or a line is not UTF-8. The daemon gets a while to answer at all; once its first line
// has come, reads wait as long as it stays silent.
void read_pointer_records(int socket, const std::function<void(nlohmann::json)>& on_record);

}  // namespace vantorel::overlay
