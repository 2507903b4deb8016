#pragma once

// The history of finished activities, kept as one JSON array (newest first) in the data directory.

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev/vord/time_text.h"

namespace vord {

class HistoryFile {
 public:
  static constexpr auto kKeepFor = std::chrono::hours(24 * 30);
  // Keeps the file small enough to rewrite on every change.
  static constexpr std::size_t kMaxEntries = 10000;

  explicit HistoryFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The entries newest first, pruned. A file that is not a JSON array is moved aside to
  // "<name>.bad" (so nothing is lost) and the history starts empty.
  std::vector<nlohmann::json> load(TimePoint now) const;

  // Prunes `entries` and writes them through a temporary file and a rename, so a reader never
  // sees half a file. A failure is reported on standard error; the entries stay in memory.
  void save(std::vector<nlohmann::json>& entries, TimePoint now) const;

  // Drops entries older than kKeepFor or without a readable `at`, sorts newest first, caps.
  static void prune(std::vector<nlohmann::json>& entries, TimePoint now);

 private:
  std::filesystem::path path_;
};

}  // namespace vord
