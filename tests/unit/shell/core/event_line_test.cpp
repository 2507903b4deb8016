// What reaches a page, delivery by delivery, for a sequence of emits: merging payloads of one
// event collapse into the newest, everything else keeps its order, and a busy page holds one
// delivery.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/core/event_line.h"

namespace vantorel::shell::core {
namespace {

PayloadText text(const std::string& value) { return std::make_shared<const std::string>(value); }

// Runs a script of steps against a line and writes down each delivery as its events joined by
// spaces. Steps: "m:e:x" pushes the merging payload x of event e, "k:e:x" a kept one, "take" takes
// what waits (a delivery starts when something waited and none was in flight), "done" completes
// the last delivery and "done1" the first one, "reset" is a page that went away. A delivered event
// shows as e:x.
std::vector<std::string> run(const std::vector<std::string>& steps) {
  EventLine line;
  std::vector<std::string> deliveries;
  std::uint64_t first_ticket = 0;
  std::uint64_t last_ticket = 0;
  for (const auto& step : steps) {
    if (step.starts_with("m:") || step.starts_with("k:")) {
      const auto colon = step.find(':', 2);
      line.push(step.substr(2, colon - 2), text(step.substr(colon + 1)), step[0] == 'm');
    } else if (step == "take") {
      auto batch = line.take();
      if (batch.events.empty()) continue;
      std::string joined;
      for (const auto& event : batch.events) joined += (joined.empty() ? "" : " ") + event.name + ":" + *event.payload;
      deliveries.push_back(joined);
      last_ticket = batch.ticket;
      if (!first_ticket) first_ticket = batch.ticket;
    } else if (step == "done") {
      line.delivered(last_ticket);
    } else if (step == "done1") {
      line.delivered(first_ticket);
    } else if (step == "reset") {
      line.reset();
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }
  return deliveries;
}

struct Case {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> delivered;
};

TEST(EventLine, DeliversInOrderAndMergesOnlyRunsOfMergingPayloads) {
  const Case cases[] = {
      {"an idle page gets each event at once", {"k:e:a", "take", "done", "k:e:b", "take", "done"}, {"e:a", "e:b"}},
      {"statuses behind a busy page: only the newest",
       {"m:s:1", "take", "m:s:2", "m:s:3", "m:s:4", "take", "done", "take"},
       {"s:1", "s:4"}},
      {"moves merge, a click between them keeps both sides",
       {"k:p:show", "take", "m:p:mv1", "m:p:mv2", "k:p:click", "m:p:mv3", "m:p:mv4", "k:p:hide", "done", "take"},
       {"p:show", "p:mv2 p:click p:mv4 p:hide"}},
      {"kept payloads are never merged",
       {"k:e:a", "take", "k:e:b", "k:e:b", "k:e:c", "done", "take"},
       {"e:a", "e:b e:b e:c"}},
      {"events of different names keep the order they were emitted in",
       {"k:x:1", "take", "k:ping:a", "k:ping:b", "k:done:-", "done", "take"},
       {"x:1", "ping:a ping:b done:-"}},
      {"a merging event replaces its own name's last one and moves behind what came between",
       {"k:x:1", "take", "m:s:1", "k:p:a", "m:s:2", "m:p:mv", "done", "take"},
       {"x:1", "p:a s:2 p:mv"}},
      {"nothing more goes out until the delivery in flight completes",
       {"k:e:a", "take", "k:e:b", "take", "take"},
       {"e:a"}},
      {"a page that went away drops what waited and takes new events at once",
       {"k:e:a", "take", "k:e:b", "reset", "k:e:c", "take"},
       {"e:a", "e:c"}},
      {"completing a delivery from before the page went away does not free the new one",
       {"k:e:a", "take", "reset", "k:e:b", "take", "done1", "k:e:c", "take"},
       {"e:a", "e:b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.steps), c.delivered) << c.name;
}

TEST(EventLine, AStuckPageHoldsABoundedQueueOfTheNewestPayloads) {
  EventLine line;
  line.push("e", text("first"), false);
  ASSERT_FALSE(line.take().events.empty());
  const std::size_t pushed = EventLine::kMostWaiting + 500;
  for (std::size_t i = 0; i < pushed; ++i) line.push("e", text(std::to_string(i)), false);
  EXPECT_EQ(line.waiting(), EventLine::kMostWaiting);

  line.reset();
  // One large payload shared by every push still counts its size each time.
  const auto large = text(std::string(std::size_t{1} << 20, 'x'));
  for (int i = 0; i < 100; ++i) line.push("e", large, false);
  EXPECT_EQ(line.waiting(), EventLine::kMostWaitingBytes >> 20);

  line.push("e", text("newest"), false);
  auto batch = line.take();
  ASSERT_FALSE(batch.events.empty());
  EXPECT_EQ(*batch.events.back().payload, "newest");
}

TEST(EventLine, APayloadLargerThanTheBoundIsStillDelivered) {
  EventLine line;
  line.push("e", text(std::string(EventLine::kMostWaitingBytes + 1, 'x')), true);
  EXPECT_EQ(line.take().events.size(), 1u);
}

}  // namespace
}  // namespace vantorel::shell::core
