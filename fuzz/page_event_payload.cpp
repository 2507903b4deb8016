// The page-event payload path. The input's first line is a JSON value as a daemon could send it;
// it must become text that a page reads back as the very same value. The rest of the input drives
// a page's event line (push kept, push merging, take, complete), which must deliver every payload
// it does not merge away, in order, and never hold more than its bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/core/event_line.h"
#include "shell/shell.h"

namespace {

namespace core = vantorel::shell::core;
using vantorel::shell::Json;

void check(bool condition) {
  if (!condition) std::abort();
}

void round_trip(const std::string& text) {
  // The daemon's records reach the app through the same parser, which refuses text that is not UTF-8.
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return;
  const auto payload = vantorel::shell::payload_text(value);
  const Json read_back = Json::parse(*payload, nullptr, false);
  check(!read_back.is_discarded());
  check(read_back == value);
}

void drive_line(const std::uint8_t* steps, std::size_t size) {
  core::EventLine line;
  std::uint64_t pushed = 0;
  std::int64_t last_delivered = -1;
  std::uint64_t ticket = 0;
  std::uint64_t kept_pushed = 0;
  std::uint64_t kept_delivered = 0;
  for (std::size_t i = 0; i < size; ++i) {
    switch (steps[i] % 4) {
      case 0:
      case 1: {
        const bool merges = steps[i] % 4 == 1;
        kept_pushed += !merges;
        // Two event names, so merging across names is exercised too.
        line.push(steps[i] & 4 ? "status" : "pointer",
                  std::make_shared<const std::string>(std::to_string(pushed++) + (merges ? "m" : "k")), merges);
        break;
      }
      case 2: {
        const bool was_busy = line.in_flight();
        const auto batch = line.take();
        if (was_busy) check(batch.events.empty());
        for (const auto& event : batch.events) {
          const std::int64_t id = std::stoll(*event.payload);
          check(id > last_delivered);
          last_delivered = id;
          kept_delivered += event.payload->back() == 'k';
        }
        if (!batch.events.empty()) ticket = batch.ticket;
        break;
      }
      case 3:
        line.delivered(ticket);
        break;
    }
    check(line.waiting() <= core::EventLine::kMostWaiting);
  }
  // Nothing kept was lost while the line stayed within its bounds.
  if (pushed < core::EventLine::kMostWaiting) check(kept_delivered + line.waiting() >= kept_pushed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  round_trip(input.substr(0, end));
  if (end != std::string::npos) drive_line(data + end + 1, size - end - 1);
  return 0;
}
