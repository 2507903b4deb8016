#include "dev/vord/pointer_streams.h"

#include <sys/socket.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "dev/vord/http_server.h"

namespace vord {
namespace {

// There is no Content-Length, as the stream lasts until the connection closes.
constexpr std::string_view kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n";

// A stream that cannot take a record within this time is dropped rather than holding up others.
constexpr int kSendTimeoutSeconds = 2;

struct DemoStep {
  nlohmann::json record;
  std::chrono::milliseconds pause_after;
};

// A person-like sequence on a 1280×800 screen.
std::vector<DemoStep> demo_steps() {
  using std::chrono::milliseconds;
  return {
      {{{"type", "show"}, {"who", "Coordinator of Home"}}, milliseconds(700)},
      {{{"type", "move"}, {"x", 420}, {"y", 300}, {"ms", 600}}, milliseconds(800)},
      {{{"type", "click"}, {"x", 420}, {"y", 300}, {"count", 1}, {"button", "left"}}, milliseconds(600)},
      {{{"type", "drag"}, {"x", 420}, {"y", 300}, {"toX", 760}, {"toY", 420}, {"ms", 700}}, milliseconds(900)},
      {{{"type", "type"}, {"label", "Hello from your agent"}}, milliseconds(1000)},
      {{{"type", "scroll"}, {"dy", 240}}, milliseconds(700)},
      {{{"type", "hide"}}, milliseconds(0)},
  };
}

}  // namespace

PointerStreams::PointerStreams() {
  std::thread([this] {
    for (;;) {
      std::this_thread::sleep_for(kKeepAliveEvery);
      broadcast(": keep-alive\n\n");
    }
  }).detach();
}

void PointerStreams::serve(int fd) {
  // Zero means no limit. With the receive time-out of an ordinary request still in force, a silent
  // client would make recv() fail and the stream would end.
  timeval no_timeout{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &no_timeout, sizeof no_timeout);
  timeval send_timeout{kSendTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

  std::uint64_t id;
  {
    // Registered and given its head under one lock, so no record can come before the head.
    std::lock_guard lock(mutex_);
    if (!send_all(fd, kHead)) return;
    id = next_id_++;
    streams_[id] = fd;
  }

  char ignored[256];
  for (;;) {
    // What the peer sends is thrown away; the read is there to notice its end.
    ssize_t n = ::recv(fd, ignored, sizeof ignored, 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }

  // The entry goes before the caller closes the descriptor, so broadcast() can't write to a number
  // the system has since given to another connection. If broadcast() has already removed it,
  // erasing by id does nothing.
  std::lock_guard lock(mutex_);
  streams_.erase(id);
}

std::size_t PointerStreams::announce(const nlohmann::json& record) {
  return broadcast("data: " + json_text(record) + "\n\n");
}

std::size_t PointerStreams::write_raw(std::string_view bytes) { return broadcast(bytes); }

std::size_t PointerStreams::broadcast(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  std::size_t written = 0;
  for (auto it = streams_.begin(); it != streams_.end();) {
    if (send_all(it->second, bytes)) {
      ++written;
      ++it;
    } else {
      // Wakes the stream's own thread, which then closes the connection.
      ::shutdown(it->second, SHUT_RDWR);
      it = streams_.erase(it);
    }
  }
  return written;
}

void PointerStreams::play_demo() {
  // Testing and setting in one step means that two requests at the same moment can't both start a
  // demo.
  if (demo_playing_.exchange(true)) return;
  std::thread([this] {
    for (const auto& step : demo_steps()) {
      announce(step.record);
      std::this_thread::sleep_for(step.pause_after);
    }
    demo_playing_ = false;
  }).detach();
}

void PointerStreams::flood(const nlohmann::json& record, std::size_t per_second, double seconds) {
  std::string line = "data: " + json_text(record) + "\n\n";
  std::thread([this, line = std::move(line), per_second, seconds] {
    constexpr auto kTick = std::chrono::milliseconds(10);
    std::string batch;
    // One batch covers a hundredth of a second: 1000 per second gives 10 copies, and 100 batches
    // make up the second.
    for (std::size_t i = 0; i < per_second / 100; ++i) batch += line;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (std::chrono::duration<double>(next - start).count() < seconds) {
      broadcast(batch);
      // Steps are counted from the start and not from the end of the last write, so the time spent
      // in broadcast() doesn't add up to a drift.
      next += kTick;
      std::this_thread::sleep_until(next);
    }
  }).detach();
}

}  // namespace vord
