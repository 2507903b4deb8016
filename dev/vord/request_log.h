#pragma once

// requests.log in the data directory: one JSON line per request received, written before the
// request is answered, so tests can see exactly what the app sent.

#include <filesystem>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vord {

class RequestLog {
 public:
  explicit RequestLog(std::filesystem::path path) : path_(std::move(path)) {}

  // {"method": ..., "path": ..., "body": <the JSON body, or null when there is none>}; a body that
  // is not JSON is kept as text in "raw" beside a null body.
  void append(std::string_view method, std::string_view target, std::string_view body);

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
};

}  // namespace vord
