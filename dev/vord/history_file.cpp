/*
 * Loading and saving pass the entries through the same prune(), so the list in memory and the
 * array on disk obey one age limit, one order and one cap. Entries stay raw JSON; only their `at`
 * member is interpreted here. Nothing but the path is kept between calls: the caller holds the
 * list that load() returns and hands it back to save().
 */
#include "dev/vord/history_file.h"

#include <algorithm>
#include <cstdio>

#include "dev/vord/atomic_file.h"

namespace vord {
namespace {

std::optional<TimePoint> entry_time(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto at = entry.find("at");
  if (at == entry.end() || !at->is_string()) return std::nullopt;
  return parse_iso(at->get<std::string>());
}

}  // namespace

void HistoryFile::prune(std::vector<nlohmann::json>& entries, TimePoint now) {
  TimePoint oldest = now - kKeepFor;
  // Each entry is paired with its parsed time, so `at` is parsed once per entry and not at every
  // comparison.
  std::vector<std::pair<TimePoint, nlohmann::json>> timed;
  timed.reserve(entries.size());
  for (auto& entry : entries) {
    auto at = entry_time(entry);
    if (at && *at >= oldest) timed.emplace_back(*at, std::move(entry));
  }
  // Entries with equal times keep the order they came in. Sorting before the cap means that the
  // oldest are the ones cut.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (timed.size() > kMaxEntries) timed.resize(kMaxEntries);
  entries.clear();
  for (auto& [at, entry] : timed) entries.push_back(std::move(entry));
}

std::vector<nlohmann::json> HistoryFile::load(TimePoint now) const {
  auto text = read_file(path_);
  if (!text) return {};
  // The last argument turns exceptions off: text that doesn't parse comes back as a discarded
  // value.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) {
    std::filesystem::path aside = path_;
    aside += ".bad";
    std::error_code ignored;
    std::filesystem::rename(path_, aside, ignored);
    std::fprintf(stderr, "vord: %s is not a JSON array; moved it to %s and started a new history\n",
                 path_.c_str(), aside.c_str());
    return {};
  }
  std::vector<nlohmann::json> entries(parsed.begin(), parsed.end());
  prune(entries, now);
  return entries;
}

void HistoryFile::save(std::vector<nlohmann::json>& entries, TimePoint now) const {
  prune(entries, now);
  std::string text =
      nlohmann::json(entries).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  write_file_atomically(path_, text);
}

}  // namespace vord
