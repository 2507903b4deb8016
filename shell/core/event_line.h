#pragma once

// The events on their way to one page: at most one delivery is in flight, and what queues behind
// it is merged as it arrives and goes out together, in order, in the next delivery. Free of
// platform types; main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vantorel::shell::core {

class EventLine {
 public:
  // What may wait behind a busy page. Past either bound the oldest waiting events are dropped, so
  // a page that stops taking its events cannot make the application grow.
  static constexpr std::size_t kMostWaiting = 1024;
  static constexpr std::size_t kMostWaitingBytes = std::size_t{64} << 20;

  struct Event {
    std::string name;
    PayloadText payload;
  };
  struct Batch {
    std::vector<Event> events;  // in the order they were pushed; empty: nothing to deliver
    std::uint64_t ticket = 0;   // hand back to `delivered`
  };

  // Queues an event. One that merges replaces the last waiting event of the same name when that
  // one merges too, and takes its place at the end of the line.
  void push(std::string name, PayloadText payload, bool merges);
  // Everything waiting, when no delivery is in flight; it is in flight from then on.
  Batch take();
  // The delivery of `ticket` has completed; a ticket from before `reset` is ignored.
  void delivered(std::uint64_t ticket);
  // The page went away: drops what waits and forgets the delivery in flight.
  void reset();

  bool in_flight() const { return in_flight_ != 0; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    Event event;
    bool merges;
  };
  static std::size_t size_of(const Waiting& waiting) {
    return waiting.event.payload ? waiting.event.payload->size() : 0;
  }

  std::deque<Waiting> waiting_;
  std::size_t waiting_bytes_ = 0;
  std::uint64_t in_flight_ = 0;  // the ticket in flight, or 0
  std::uint64_t next_ticket_ = 1;
};

}  // namespace vantorel::shell::core
