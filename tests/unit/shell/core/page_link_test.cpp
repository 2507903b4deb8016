// A page link over a fake engine: what reaches the page, delivery by delivery, for a script of
// what the page and the application do; and how the page's calls are numbered, checked and
// settled.

#include "shell/core/page_link.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vantorel::shell::core {
namespace {

constexpr char kOrigin[] = "app://localhost";

PayloadText text(const std::string& value) { return std::make_shared<const std::string>(value); }

// An engine whose page completes a delivery only when told to.
class FakeTransport final : public PageTransport {
 public:
  bool has_page() const override { return page; }
  void deliver(const std::vector<PageEvent>& events, std::function<void()> delivered) override {
    deliveries.push_back(events);
    in_flight.push_back(std::move(delivered));
  }
  // Completes the oldest delivery the page has not yet completed.
  void complete() {
    auto delivered = std::move(in_flight.front());
    in_flight.pop_front();
    delivered();
  }

  bool page = true;
  std::vector<std::vector<PageEvent>> deliveries;
  std::deque<std::function<void()>> in_flight;
};

// Writes down each answer a call gets as "value:<text>", "ref:<token>" or "error:<text>".
class RecordingReply final : public CallReply {
 public:
  explicit RecordingReply(std::vector<std::string>& answers) : answers_(answers) {}
  void value(const std::string& text) override { answers_.push_back("value:" + text); }
  void reference(const std::string& token) override { answers_.push_back("ref:" + token); }
  void error(const std::string& text) override { answers_.push_back("error:" + text); }

 private:
  std::vector<std::string>& answers_;
};

std::string stamped(const std::string& origin, const Json& message) {
  return Json{{"origin", origin}, {"message", message.dump()}}.dump();
}

// Runs a script of steps against a link and writes down each delivery as its events joined by
// spaces, an event as name:payload. Steps: "listen:e" (the listener's id is the number of listens
// so far), "unlisten:N", "send:e:x" with the options after a further colon, m merging and r
// retained ("send:e:x:mr"), "hide", "show", "done" (the page completes its oldest delivery),
// "load" (a new page), "nopage" (the view is gone).
std::vector<std::string> run(const std::vector<std::string>& steps) {
  FakeTransport transport;
  auto link = PageLink::create(transport, nullptr, std::make_shared<PayloadStore>(), kOrigin);
  for (const std::string& step : steps) {
    std::vector<std::string> parts;
    std::stringstream split(step);
    for (std::string part; std::getline(split, part, ':');) parts.push_back(part);
    if (parts[0] == "listen") {
      link->add_listener(parts[1]);
    } else if (parts[0] == "unlisten") {
      EXPECT_TRUE(link->remove_listener(std::stoll(parts[1]))) << step;
    } else if (parts[0] == "send") {
      const std::string options = parts.size() > 3 ? parts[3] : "";
      link->send(
          parts[1], text(parts[2]),
          {.merges = options.find('m') != std::string::npos, .retained = options.find('r') != std::string::npos});
    } else if (parts[0] == "hide" || parts[0] == "show") {
      link->set_shown(parts[0] == "show");
    } else if (parts[0] == "done") {
      transport.complete();
    } else if (parts[0] == "load") {
      link->page_loaded();
    } else if (parts[0] == "nopage") {
      transport.page = false;
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }
  std::vector<std::string> deliveries;
  for (const auto& events : transport.deliveries) {
    std::string line;
    for (const PageEvent& event : events) line += (line.empty() ? "" : " ") + event.name + ":" + *event.payload;
    deliveries.push_back(line);
  }
  return deliveries;
}

TEST(PageLink, DeliversWhatThePageListensForAsItsStateAndVisibilityAllow) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> deliveries;
  };
  const Case cases[] = {
      {"unheard events are not delivered", {"send:a:1", "listen:b", "send:a:2", "send:b:1"}, {"b:1"}},
      {"one delivery in flight; what queues behind it goes out together, in order",
       {"listen:a", "listen:b", "send:a:1", "send:a:2", "send:b:1", "send:a:3", "done", "send:a:4"},
       {"a:1", "a:2 b:1 a:3"}},
      {"a busy page gets only the newest of a run of merging events",
       {"listen:s", "listen:k", "send:s:1:m", "send:s:2:m", "send:k:1", "send:s:3:m", "done"},
       {"s:1", "k:1 s:3"}},
      {"a late first listener gets the newest retained payload, a second listener nothing",
       {"send:s:1:r", "send:s:2:r", "send:lost:1", "listen:lost", "listen:s", "done", "listen:s"},
       {"s:2"}},
      {"an unlistened event is no longer delivered", {"listen:a", "unlisten:1", "send:a:1"}, {}},
      {"hidden, a merging retained state is only kept and comes, newest only, on showing",
       {"hide", "listen:s", "listen:t", "send:s:1:mr", "send:s:2:mr", "send:t:1", "send:s:3:mr", "show", "done"},
       {"t:1", "s:3"}},
      {"hidden, what does not both merge and retain still goes",
       {"hide", "listen:m", "listen:r", "send:m:1:m", "done", "send:r:1:r"},
       {"m:1", "r:1"}},
      {"a state held for a page that stopped listening is dropped on showing",
       {"hide", "listen:s", "send:s:1:mr", "unlisten:1", "show"},
       {}},
      {"a new page has no listeners and does not wait for the old page's delivery, whose end is not its own",
       {"listen:a", "send:a:1", "load", "send:a:2", "listen:a", "send:a:3", "done", "send:a:4", "done"},
       {"a:1", "a:3", "a:4"}},
      {"retained payloads outlive the page", {"send:s:1:r", "load", "listen:s"}, {"s:1"}},
      {"a state held for the old page is not given to the new one on showing",
       {"hide", "listen:s", "send:s:1:mr", "load", "show"},
       {}},
      {"without a page nothing is delivered", {"nopage", "listen:a", "send:a:1"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.deliveries) << c.what;
}

TEST(PageLink, LargePayloadsGoByReferenceUntilTheDeliveryEndsOrThePageGoesAway) {
  FakeTransport transport;
  auto store = std::make_shared<PayloadStore>();
  auto link = PageLink::create(transport, nullptr, store, kOrigin);
  const PayloadText large = text(std::string(PayloadStore::kByReference + 1, 'x'));
  link->add_listener("e");

  link->send("e", large, {});
  link->send("e", text("small"), {});
  ASSERT_EQ(transport.deliveries.size(), 1u);
  const PageEvent& first = transport.deliveries[0][0];
  EXPECT_EQ(first.payload, nullptr);
  ASSERT_TRUE(store->holds(first.reference));
  EXPECT_EQ(store->take(first.reference), large) << "the very text, not a copy";

  // The next delivery, its large payload never fetched: it is forgotten once the delivery ends.
  link->send("e", large, {});
  transport.complete();
  ASSERT_EQ(transport.deliveries.size(), 2u);
  EXPECT_EQ(*transport.deliveries[1][0].payload, "small");
  EXPECT_TRUE(transport.deliveries[1][0].reference.empty());
  EXPECT_TRUE(store->holds(transport.deliveries[1][1].reference));
  transport.complete();
  EXPECT_EQ(store->size(), 0u);

  // A page that goes away with a delivery in flight leaves nothing behind, nor does a link.
  link->send("e", large, {});
  EXPECT_EQ(store->size(), 1u);
  link->page_loaded();
  EXPECT_EQ(store->size(), 0u);
  link->add_listener("e");
  link->send("e", large, {});
  EXPECT_EQ(store->size(), 1u);
  link.reset();
  EXPECT_EQ(store->size(), 0u);
  transport.complete();
}

TEST(PageLink, AnEventOfNoTextReadsAsNull) {
  FakeTransport transport;
  auto link = PageLink::create(transport, nullptr, std::make_shared<PayloadStore>(), kOrigin);
  link->add_listener("e");
  link->send("e", nullptr, {});
  ASSERT_EQ(transport.deliveries.size(), 1u);
  EXPECT_EQ(*transport.deliveries[0][0].payload, "null");
}

TEST(PageLink, OnlyWellFormedCallsFromTheApplicationsOriginReachTheHandler) {
  const Json call = {{"cmd", "go"}, {"args", {{"n", 1}}}};
  const std::string refused = "error:command go refused: the page is not one of the application's";
  struct Case {
    std::string stamped;
    std::string handled;  // the command and its arguments as the handler has them; empty: it has none
    std::string answer;
  };
  const Case cases[] = {
      {stamped(kOrigin, call), R"(go {"n":1})", R"(value:"ok")"},
      {stamped(kOrigin, {{"cmd", "go"}}), "go null", R"(value:"ok")"},
      {"", "", "error:malformed call"},
      {"not json", "", "error:malformed call"},
      {Json{{"origin", kOrigin}}.dump(), "", "error:malformed call"},
      {Json{{"origin", kOrigin}, {"message", call}}.dump(), "", "error:malformed call"},
      {Json{{"origin", kOrigin}, {"message", "{"}}.dump(), "", "error:malformed call"},
      {stamped(kOrigin, {{"args", Json::object()}}), "", "error:malformed call"},
      {stamped(kOrigin, {{"cmd", 5}}), "", "error:malformed call"},
      {stamped("https://example.test", call), "", refused},
      {stamped("app://localhost.example", call), "", refused},
      {Json{{"message", call.dump()}}.dump(), "", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamped);
    FakeTransport transport;
    std::vector<std::string> handled;
    auto link = PageLink::create(
        transport,
        [&](const std::string& command, const Json& args, PageLink::Done done) {
          handled.push_back(command + " " + args.dump());
          done(payload_text(Json("ok")));
        },
        std::make_shared<PayloadStore>(), kOrigin);
    std::vector<std::string> answers;
    link->receive(c.stamped, std::make_unique<RecordingReply>(answers));
    EXPECT_EQ(handled, c.handled.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.handled});
    EXPECT_EQ(answers, std::vector<std::string>{c.answer});
  }
}

TEST(PageLink, EachCallSettlesOnceAndThoseLeftPendingFailWhenTheLinkGoes) {
  FakeTransport transport;
  auto store = std::make_shared<PayloadStore>();
  std::vector<PageLink::Done> calls;
  auto link = PageLink::create(
      transport, [&](const std::string&, const Json&, PageLink::Done done) { calls.push_back(std::move(done)); }, store,
      kOrigin);
  std::vector<std::string> answers[4];
  for (auto& answer : answers) {
    link->receive(stamped(kOrigin, {{"cmd", "c"}}), std::make_unique<RecordingReply>(answer));
  }
  ASSERT_EQ(calls.size(), 4u);

  // Settled out of order, each reaches its own call, and only the first time.
  const std::string large(PayloadStore::kByReference + 1, 'x');
  calls[2](Error{"no luck"});
  calls[0](payload_text(Json{{"a", 1}}));
  calls[0](payload_text(Json("again")));
  calls[1](payload_text(Json(large)));
  EXPECT_EQ(answers[0], std::vector<std::string>{R"(value:{"a":1})"});
  ASSERT_EQ(answers[1].size(), 1u);
  ASSERT_TRUE(answers[1][0].starts_with("ref:"));
  EXPECT_EQ(*store->take(answers[1][0].substr(4)), Json(large).dump()) << "a large value goes by reference";
  EXPECT_EQ(answers[2], std::vector<std::string>{"error:no luck"});
  EXPECT_TRUE(answers[3].empty());

  link.reset();
  EXPECT_EQ(answers[3], std::vector<std::string>{"error:the window was closed"});
  calls[3](payload_text(Json("late")));
  EXPECT_EQ(answers[3].size(), 1u) << "a call settled after the link is gone does nothing";
}

TEST(PageLink, AReplyByReferenceIsKeptUntilTakenOrThePageGoes) {
  FakeTransport transport;
  auto store = std::make_shared<PayloadStore>();
  auto link = PageLink::create(
      transport,
      [](const std::string&, const Json&, PageLink::Done done) {
        done(payload_text(Json(std::string(PayloadStore::kByReference + 1, 'x'))));
      },
      store, kOrigin);
  std::vector<std::string> answers;
  link->receive(stamped(kOrigin, {{"cmd", "c"}}), std::make_unique<RecordingReply>(answers));
  link->receive(stamped(kOrigin, {{"cmd", "c"}}), std::make_unique<RecordingReply>(answers));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[0], answers[1]);
  EXPECT_EQ(store->size(), 2u) << "kept for the page to fetch";
  ASSERT_TRUE(store->take(answers[0].substr(4)));
  link->page_loaded();
  EXPECT_EQ(store->size(), 0u) << "the one the page never fetched went with it";
}

}  // namespace
}  // namespace vantorel::shell::core
