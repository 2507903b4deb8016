#include "shell/core/event_line.h"

#include <algorithm>

namespace vantorel::shell::core {

void EventLine::push(std::string name, PayloadText payload, bool merges) {
  if (merges) {
    const auto last = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                   [&](const Waiting& waiting) { return waiting.event.name == name; });
    if (last != waiting_.rend() && last->merges) {
      waiting_bytes_ -= size_of(*last);
      waiting_.erase(std::next(last).base());
    }
  }
  waiting_.push_back({{std::move(name), std::move(payload)}, merges});
  waiting_bytes_ += size_of(waiting_.back());
  while (waiting_.size() > 1 && (waiting_.size() > kMostWaiting || waiting_bytes_ > kMostWaitingBytes)) {
    waiting_bytes_ -= size_of(waiting_.front());
    waiting_.pop_front();
  }
}

EventLine::Batch EventLine::take() {
  Batch batch;
  if (in_flight_ || waiting_.empty()) return batch;
  batch.events.reserve(waiting_.size());
  for (auto& waiting : waiting_) batch.events.push_back(std::move(waiting.event));
  waiting_.clear();
  waiting_bytes_ = 0;
  batch.ticket = in_flight_ = next_ticket_++;
  return batch;
}

void EventLine::delivered(std::uint64_t ticket) {
  if (ticket == in_flight_) in_flight_ = 0;
}

void EventLine::reset() {
  waiting_.clear();
  waiting_bytes_ = 0;
  in_flight_ = 0;
}

}  // namespace vantorel::shell::core
