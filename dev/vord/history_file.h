#pragma once

// The history of finished activities in the data directory: one JSON entry a line, oldest first
// (history.jsonl). A new entry is one line appended; the file is rewritten only when it holds
// about twice what is kept, so a change costs a line, not the whole history.

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev/vord/time_text.h"

namespace vord {

class HistoryFile {
 public:
  static constexpr auto kKeepFor = std::chrono::hours(24 * 30);
  // Bounds what is held in memory and what a rewrite writes.
  static constexpr std::size_t kMaxEntries = 10000;
  // Lines beyond the kept entries that the file may hold before it is rewritten.
  static constexpr std::size_t kSlack = 100;

  // `directory`/history.jsonl; history.json, the one array an earlier version kept, is taken in.
  explicit HistoryFile(const std::filesystem::path& directory);

  // The entries newest first, pruned, and the file rewritten with them. A line that is not a JSON
  // entry is added to "history.jsonl.bad" (an old file that is not an array is moved to
  // "history.json.bad"), so nothing is lost.
  std::vector<nlohmann::json> load(TimePoint now);

  // Puts `batch`, oldest to newest, first in `entries` (the newest at the front) and at the end of
  // the file in one write, then prunes `entries` once; rewrites the file once it holds more than
  // twice the entries kept (and kSlack more). A failure is reported on standard error; the entries
  // stay in memory.
  void add(std::vector<nlohmann::json>& entries, std::vector<nlohmann::json> batch, TimePoint now);

  // Drops entries older than kKeepFor or without a readable `at`, sorts newest first, caps.
  static void prune(std::vector<nlohmann::json>& entries, TimePoint now);

 private:
  // Writes `entries` (newest first) oldest first, through a temporary file and a rename; false
  // after a failure.
  bool rewrite(const std::vector<nlohmann::json>& entries);

  std::filesystem::path path_;
  std::filesystem::path old_path_;
  std::size_t lines_ = 0;  // entries in the file, kept or not
};

}  // namespace vord
