#pragma once

// The open GET /pointer event streams: each lives on its connection's thread until the peer
// goes away; announcements are written to all of them at once.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vord {

class PointerStreams {
 public:
  static constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

  // Starts the keep-alive comments.
  PointerStreams();

  // Runs one stream on its connection: writes the head, then holds the connection open until
  // the peer closes it or a write to it fails.
  void serve(int fd);

  // One "data: <json>" record to every open stream; returns how many were written to.
  std::size_t announce(const nlohmann::json& record);
  // Bytes written as they are, for edge cases.
  std::size_t write_raw(std::string_view bytes);

  // Plays a short pointer sequence on every open stream, on its own thread; a second request
  // while one plays is absorbed by the one already playing.
  void play_demo();

  // Writes `record` to every open stream `per_second` times a second for `seconds`, on its own
  // thread, in batches of a hundredth of a second.
  void flood(const nlohmann::json& record, std::size_t per_second, double seconds);

 private:
  std::size_t broadcast(std::string_view bytes);

  std::mutex mutex_;
  std::map<std::uint64_t, int> streams_;
  std::uint64_t next_id_ = 1;
  std::atomic<bool> demo_playing_{false};
};

}  // namespace vord
