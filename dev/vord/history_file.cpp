#include "dev/vord/history_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "dev/vord/atomic_file.h"

namespace vord {
namespace {

std::optional<TimePoint> entry_time(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto at = entry.find("at");
  if (at == entry.end() || !at->is_string()) return std::nullopt;
  return parse_iso(at->get<std::string>());
}

std::string line_of(const nlohmann::json& entry) {
  return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool append_to(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  bool written = fd >= 0;
  if (written) {
    written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = ::close(fd) == 0 && written;
  }
  if (!written) std::fprintf(stderr, "vord: couldn't add to %s: %s\n", path.c_str(), std::strerror(errno));
  return written;
}

}  // namespace

HistoryFile::HistoryFile(const std::filesystem::path& directory)
    : path_(directory / "history.jsonl"), old_path_(directory / "history.json") {}

void HistoryFile::prune(std::vector<nlohmann::json>& entries, TimePoint now) {
  TimePoint oldest = now - kKeepFor;
  std::vector<std::pair<TimePoint, nlohmann::json>> timed;
  timed.reserve(entries.size());
  for (auto& entry : entries) {
    auto at = entry_time(entry);
    if (at && *at >= oldest) timed.emplace_back(*at, std::move(entry));
  }
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (timed.size() > kMaxEntries) timed.resize(kMaxEntries);
  entries.clear();
  for (auto& [at, entry] : timed) entries.push_back(std::move(entry));
}

std::vector<nlohmann::json> HistoryFile::load(TimePoint now) {
  std::vector<nlohmann::json> entries;
  if (auto old = read_file(old_path_)) {
    auto parsed = nlohmann::json::parse(*old, nullptr, false);
    if (parsed.is_array()) {
      entries.assign(parsed.begin(), parsed.end());
    } else {
      std::filesystem::path aside = old_path_;
      aside += ".bad";
      std::error_code ignored;
      std::filesystem::rename(old_path_, aside, ignored);
      std::fprintf(stderr, "vord: %s is not a JSON array; moved it to %s\n", old_path_.c_str(), aside.c_str());
    }
  }
  std::string unreadable;
  std::istringstream lines(read_file(path_).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object()) {
      entries.push_back(std::move(entry));
    } else {
      unreadable += line + "\n";
    }
  }
  if (!unreadable.empty()) {
    std::filesystem::path aside = path_;
    aside += ".bad";
    if (append_to(aside, unreadable)) {
      std::fprintf(stderr, "vord: lines of %s that are not JSON entries were added to %s\n", path_.c_str(),
                   aside.c_str());
    }
  }
  prune(entries, now);
  if (rewrite(entries)) {
    std::error_code ignored;
    std::filesystem::remove(old_path_, ignored);
  }
  return entries;
}

void HistoryFile::add(std::vector<nlohmann::json>& entries, std::vector<nlohmann::json> batch, TimePoint now) {
  if (batch.empty()) return;
  std::string lines;
  for (const nlohmann::json& entry : batch) lines += line_of(entry);
  // Newest first in memory, so the batch goes in reversed: its last entry ends up at the front.
  entries.insert(entries.begin(), std::make_move_iterator(batch.rbegin()), std::make_move_iterator(batch.rend()));
  prune(entries, now);
  if (append_to(path_, lines)) lines_ += batch.size();
  if (lines_ > 2 * entries.size() + kSlack) rewrite(entries);
}

bool HistoryFile::rewrite(const std::vector<nlohmann::json>& entries) {
  std::string text;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) text += line_of(*entry);
  if (!write_file_atomically(path_, text)) return false;
  lines_ = entries.size();
  return true;
}

}  // namespace vord
