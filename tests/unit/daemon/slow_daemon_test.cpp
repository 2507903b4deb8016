// A daemon that answers too slowly, or without end: every exchange ends by its deadline or by a
// bound on the head, holds no more memory than the bytes that came, and holds up no later poll.

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "daemon/line_reader.h"
#include "daemon/status_poller.h"
#include "daemon/vord_client.h"
#include "tests/unit/daemon/test_support.h"
#include "tests/unit/support/unix_socket.h"

namespace vantorel::daemon {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::TempHome;
using vantorel::testing::eventually;

constexpr auto kShortLimit = 300ms;

UniqueFd accept_one(int listener) {
  pollfd waiting{listener, POLLIN, 0};
  if (::poll(&waiting, 1, 20000) != 1) return {};
  return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// Takes the request's head; the client's requests here carry no body.
void take_request(int connection) {
  std::string request;
  char chunk[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::read(connection, chunk, sizeof chunk);
    if (got <= 0) return;
    request.append(chunk, static_cast<std::size_t>(got));
  }
}

// Whether the client has closed its end within `patience`.
bool client_gone(int connection, std::chrono::milliseconds patience) {
  pollfd watched{connection, POLLRDHUP, 0};
  return ::poll(&watched, 1, static_cast<int>(patience.count())) > 0;
}

// A daemon that sends `start` at once and then `piece` again and again, `every` apart, until the
// client goes away (or 20 s have passed, which no test here should see).
class TricklingPeer {
 public:
  struct Script {
    std::string start;
    std::string piece;
    std::chrono::milliseconds every;
  };

  explicit TricklingPeer(Script script)
      : listener_(vantorel::testing::listen_unix(socket_path())),
        thread_([this, script = std::move(script)] { serve(script); }) {}
  ~TricklingPeer() { thread_.join(); }

  std::size_t sent() const { return sent_.load(); }

 private:
  void serve(const Script& script) {
    UniqueFd connection = accept_one(listener_.get());
    if (!connection.valid()) return;
    take_request(connection.get());
    if (!send_piece(connection.get(), script.start)) return;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && !client_gone(connection.get(), script.every)) {
      if (!send_piece(connection.get(), script.piece)) return;
    }
  }

  bool send_piece(int connection, std::string_view piece) {
    while (!piece.empty()) {
      const ssize_t sent = ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      sent_ += static_cast<std::size_t>(sent);
      piece.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  UniqueFd listener_;
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// Bytes the allocator holds now, in the heap and in blocks of their own.
std::size_t allocated() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(SlowDaemonTest, EveryExchangeEndsByItsDeadlineOrItsHeadsBound) {
  TempHome home;
  const std::string head = "HTTP/1.1 200 OK\r\n";
  struct Case {
    std::string name;
    TricklingPeer::Script script;
    std::string error;
  } cases[] = {
      {"one byte at a time", {"H", "T", 20ms}, LineReader::kTooSlow},
      {"a head that never ends", {head, "X-More: yes\r\n", 0ms}, "vord's answer head has more than 100 lines"},
      {"a header line that never ends",
       {head + "X-Long: ", std::string(1024, 'x'), 0ms},
       "vord sent a line longer than 16384 bytes"},
      {"a body trickled slowly", {head + "Content-Length: 1000\r\n\r\n[", "1,", 20ms}, LineReader::kTooSlow},
      {"a head that stops short of its blank line", {head + "Content-Length: 2\r\n", "", 1000ms}, LineReader::kTooSlow},
  };
  for (const auto& c : cases) {
    TricklingPeer peer(c.script);
    auto result = VordClient::request("GET", "/status", std::nullopt, kShortLimit);
    ASSERT_FALSE(result.ok()) << c.name << ": " << result.value().dump();
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

TEST(SlowDaemonTest, AnAnnouncedBodyTakesMemoryOnlyAsItsBytesCome) {
  TempHome home;
  const std::string announced = std::to_string(VordClient::kMaxAnswerLength);
  TricklingPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: " + announced + "\r\n\r\n\"", "abc", 10ms});
  const std::size_t before = allocated();
  std::atomic<bool> done{false};
  std::size_t most = before;
  std::thread caller([&] {
    auto result = VordClient::request("GET", "/status", std::nullopt, 2s);
    if (result.ok()) {
      ADD_FAILURE() << result.value().dump();
    } else {
      EXPECT_EQ(result.error(), LineReader::kTooSlow);
    }
    done = true;
  });
  while (!done) {
    most = std::max(most, allocated());
    std::this_thread::sleep_for(5ms);
  }
  caller.join();
  EXPECT_GT(peer.sent(), 100u) << "the body had begun to come";
  EXPECT_LT(most - before, std::size_t{4} << 20) << "held at most a few MiB for a 64 MiB announcement";
}

// A daemon that holds the first status poll without an answer and answers every later one.
class HoldingPeer {
 public:
  explicit HoldingPeer(json record)
      : listener_(vantorel::testing::listen_unix(socket_path())),
        thread_([this, record = std::move(record)] { serve(record); }) {}
  ~HoldingPeer() {
    stop_ = true;
    thread_.join();
  }

  bool holding() const { return holding_.load(); }
  void release() { release_ = true; }

 private:
  void serve(const json& record) {
    UniqueFd held = accept_one(listener_.get());
    take_request(held.get());
    holding_ = true;
    const std::string body = record.dump();
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    while (!stop_) {
      if (release_) held.reset();
      pollfd waiting{listener_.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 10) != 1) continue;
      UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      take_request(connection.get());
      (void)::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }

  UniqueFd listener_;
  std::atomic<bool> holding_{false}, release_{false}, stop_{false};
  std::thread thread_;
};

TEST(SlowDaemonTest, APollTheDaemonHoldsDelaysNoLaterOneAndItsLateEndChangesNothing) {
  TempHome home;
  const json working = {{"state", "working"}, {"activity", json::array({json::object()})}};
  HoldingPeer peer(working);
  std::mutex mutex;
  std::vector<json> applied;
  StatusPoller poller(
      [&](const json& record) {
        std::lock_guard lock(mutex);
        applied.push_back(record);
      },
      {.period = 20ms, .time_limit = 20s});
  std::jthread polling([&](std::stop_token stop) { poller.run(stop); });

  const auto count = [&] {
    std::lock_guard lock(mutex);
    return applied.size();
  };
  ASSERT_TRUE(eventually([&] { return peer.holding() && count() >= 3; }))
      << "later polls were answered while the first was held";
  {
    std::lock_guard lock(mutex);
    for (const json& record : applied) EXPECT_EQ(record, working);
  }
  // The held poll now ends with an error: older than every record applied since, it is dropped.
  peer.release();
  const std::size_t settled = count();
  ASSERT_TRUE(eventually([&] { return count() >= settled + 3; }));
  polling.request_stop();
  polling.join();
  std::lock_guard lock(mutex);
  for (const json& record : applied) EXPECT_EQ(record, working);
}

TEST(SlowDaemonTest, PollsThatAreAnsweredAtOnceShareOneThread) {
  TempHome home;
  const json idle = {{"state", "idle"}, {"activity", json::array()}};
  HoldingPeer peer(idle);
  peer.release();
  std::mutex mutex;
  // Kernel thread ids, which are not handed out again as soon as pthread's ids may be.
  std::vector<pid_t> threads;
  StatusPoller poller([&](const json&) {
    std::lock_guard lock(mutex);
    threads.push_back(::gettid());
  });
  std::jthread polling([&](std::stop_token stop) { poller.run(stop); });
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return threads.size() >= 4;
  }));
  polling.request_stop();
  polling.join();
  // The first poll is the one the peer took and let go; every later one, answered well within its
  // period, ran on the thread of the one before.
  for (std::size_t i = 2; i < threads.size(); ++i) EXPECT_EQ(threads[i], threads[1]) << i;
}

}  // namespace
}  // namespace vantorel::daemon
