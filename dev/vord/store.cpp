#include "dev/vord/store.h"

#include <algorithm>

#include "dev/vord/atomic_file.h"

namespace vord {
namespace {

constexpr auto kGrantDelay = std::chrono::seconds(1);

nlohmann::json activity_record(const Activity& activity) {
  nlohmann::json record = {
      {"id", activity.id}, {"kind", activity.kind}, {"what", activity.what}, {"since", iso_text(activity.since)}};
  if (activity.who) record["who"] = *activity.who;
  return record;
}

nlohmann::json history_entry(const Activity& activity, TimePoint now, const std::string& result,
                             const std::optional<std::string>& detail) {
  nlohmann::json entry = {
      {"at", iso_text(now)},
      {"kind", activity.kind},
      {"what", activity.what},
      {"result", result},
      {"durationMs", std::chrono::duration_cast<std::chrono::milliseconds>(now - activity.since).count()}};
  if (activity.who) entry["who"] = *activity.who;
  if (detail) entry["detail"] = *detail;
  return entry;
}

}  // namespace

Store::Store(const std::filesystem::path& data_dir, std::string name, std::string version)
    : pairing_path_(data_dir / "pairing.json"),
      pause_path_(data_dir / "pause.json"),
      history_file_(data_dir),
      name_(std::move(name)),
      version_(std::move(version)) {
  TimePoint now = Clock::now();
  history_ = history_file_.load(now);
  load_pause(now);

  if (auto text = read_file(pairing_path_)) {
    auto pairing = nlohmann::json::parse(*text, nullptr, false);
    if (pairing.is_object() && pairing.contains("server") && pairing["server"].is_string())
      server_ = pairing["server"].get<std::string>();
  }
}

nlohmann::json Store::status() {
  std::lock_guard lock(mutex_);
  TimePoint now = Clock::now();
  end_pause_if_due(now);

  nlohmann::json activity = nlohmann::json::array();
  for (const auto& item : activities_) activity.push_back(activity_record(item));
  nlohmann::json record = {{"state", forced_state_ ? *forced_state_ : derived_state()},
                           {"activity", std::move(activity)},
                           {"name", name_},
                           {"version", version_}};
  if (server_) record["server"] = *server_;
  if (padding_ > 0) record["padding"] = std::string(padding_, 'x');
  if (updating_) record["updating"] = *updating_;
  if (paused_)
    record["pausedUntil"] = pause_end_text();
  else if (forced_state_ == "paused")
    record["pausedUntil"] = "resume";  // a forced pause still tells the page how long it lasts
  return record;
}

void Store::set_padding(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  padding_ = bytes;
}

std::string Store::derived_state() const {
  if (!server_) return "unpaired";
  if (paused_) return "paused";
  auto any = [&](const char* kind) {
    return std::any_of(activities_.begin(), activities_.end(), [&](const Activity& a) { return a.kind == kind; });
  };
  if (any("control")) return "controlling";
  if (any("screen")) return "sharing";
  return activities_.empty() ? "idle" : "working";
}

void Store::pair(std::string server) {
  std::lock_guard lock(mutex_);
  server_ = std::move(server);
  save_pairing();
}

void Store::unpair() {
  std::lock_guard lock(mutex_);
  TimePoint now = Clock::now();
  end_all("disconnected", now);
  server_.reset();
  set_pause(false);
  save_pairing();
}

void Store::load_pause(TimePoint now) {
  auto text = read_file(pause_path_);
  if (!text) return;
  auto pause = nlohmann::json::parse(*text, nullptr, false);
  const auto until = pause.is_object() && pause.contains("until") && pause["until"].is_string()
                         ? pause["until"].get<std::string>()
                         : std::string();
  if (until == "resume") {
    paused_ = true;
  } else if (auto end = parse_iso(until); end && *end > now) {
    paused_ = true;
    paused_until_ = *end;
  } else {
    // Over while no daemon ran, or unreadable: there is no pause to take up.
    std::error_code ignored;
    std::filesystem::remove(pause_path_, ignored);
  }
}

void Store::set_pause(bool paused, std::optional<TimePoint> until) {
  paused_ = paused;
  paused_until_ = until;
  save_pause();
}

std::string Store::pause_end_text() const { return paused_until_ ? iso_text(*paused_until_) : "resume"; }

void Store::save_pause() {
  if (paused_) {
    write_file_atomically(pause_path_, nlohmann::json({{"until", pause_end_text()}}).dump());
  } else {
    std::error_code ignored;
    std::filesystem::remove(pause_path_, ignored);
  }
}

void Store::save_pairing() {
  if (server_) {
    write_file_atomically(pairing_path_, nlohmann::json({{"server", *server_}}).dump());
  } else {
    // Being unpaired is stored as the absence of the file. The error code keeps a file that is
    // already missing from throwing.
    std::error_code ignored;
    std::filesystem::remove(pairing_path_, ignored);
  }
}

std::optional<std::string> Store::server() {
  std::lock_guard lock(mutex_);
  return server_;
}

bool Store::paired() {
  std::lock_guard lock(mutex_);
  return server_.has_value();
}

// Any forced state holds back new simulated work, even a forced "idle".
bool Store::agents_may_work() {
  std::lock_guard lock(mutex_);
  end_pause_if_due(Clock::now());
  return server_ && !paused_ && !forced_state_;
}

void Store::pause_for(std::chrono::milliseconds length) {
  std::lock_guard lock(mutex_);
  TimePoint now = Clock::now();
  set_pause(true, now + length);
  add_history(
      {{"at", iso_text(now)}, {"kind", "pause"}, {"what", "paused agents until " + local_clock_text(*paused_until_)}},
      now);
}

void Store::pause_until_resumed() {
  std::lock_guard lock(mutex_);
  TimePoint now = Clock::now();
  set_pause(true);
  add_history({{"at", iso_text(now)}, {"kind", "pause"}, {"what", "paused agents until you resume"}}, now);
}

void Store::resume() {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  TimePoint now = Clock::now();
  set_pause(false);
  add_history({{"at", iso_text(now)}, {"kind", "pause"}, {"what", "resumed agents"}}, now);
}

void Store::end_pause_if_due(TimePoint now) {
  if (!paused_ || !paused_until_ || now < *paused_until_) return;
  set_pause(false);
  add_history({{"at", iso_text(now)}, {"kind", "pause"}, {"what", "the pause ended"}}, now);
}

std::string Store::start_activity(std::string kind, std::string what, std::optional<std::string> who, TimePoint since) {
  std::lock_guard lock(mutex_);
  std::string id = "a" + std::to_string(next_id_++);
  activities_.push_back({id, std::move(kind), std::move(what), std::move(who), since});
  return id;
}

bool Store::end_activity(const std::string& id, std::string result, std::optional<std::string> detail) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(activities_.begin(), activities_.end(), [&](const Activity& a) { return a.id == id; });
  if (found == activities_.end()) return false;
  TimePoint now = Clock::now();
  Activity ended = std::move(*found);
  activities_.erase(found);
  add_history(history_entry(ended, now, result, detail), now);
  return true;
}

bool Store::running(const std::string& id) {
  std::lock_guard lock(mutex_);
  return std::any_of(activities_.begin(), activities_.end(), [&](const Activity& a) { return a.id == id; });
}

void Store::stop_all(const std::string& detail) {
  std::lock_guard lock(mutex_);
  end_all(detail, Clock::now());
}

void Store::end_all(const std::string& detail, TimePoint now) {
  std::vector<nlohmann::json> ended;
  ended.reserve(activities_.size());
  for (const auto& activity : activities_) ended.push_back(history_entry(activity, now, "stopped", detail));
  history_file_.add(history_, std::move(ended), now);
  activities_.clear();
}

void Store::add_history(nlohmann::json entry, TimePoint now) { history_file_.add(history_, {std::move(entry)}, now); }

nlohmann::json Store::history(std::size_t limit) {
  std::lock_guard lock(mutex_);
  // A long-running daemon drops what has aged out even when nothing new is written.
  HistoryFile::prune(history_, Clock::now());
  // Caps the copy at what exists: a limit of 50 with 3 entries returns 3.
  std::size_t count = std::min(limit, history_.size());
  return nlohmann::json(std::vector<nlohmann::json>(history_.begin(), history_.begin() + count));
}

nlohmann::json Store::permissions() {
  std::lock_guard lock(mutex_);
  // A pending grant is applied on the first read after its time. Asked for at 0 ms, accessibility
  // still reads false at 400 ms and true from 1000 ms.
  if (accessibility_granted_at_ && Clock::now() >= *accessibility_granted_at_) {
    accessibility_ = true;
    accessibility_granted_at_.reset();
  }
  return {{"screen", screen_}, {"accessibility", accessibility_}};
}

void Store::open_permission(const std::string& which) {
  std::lock_guard lock(mutex_);
  if (which == "screen") screen_ = true;
  if (which == "accessibility" && !accessibility_) accessibility_granted_at_ = Clock::now() + kGrantDelay;
}

// An empty value returns `status` to the derived state.
void Store::force_state(std::optional<std::string> state) {
  std::lock_guard lock(mutex_);
  forced_state_ = std::move(state);
}

void Store::set_name(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void Store::set_version(std::string version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

void Store::set_updating(std::optional<std::string> version) {
  std::lock_guard lock(mutex_);
  updating_ = std::move(version);
}

void Store::set_permissions(std::optional<bool> screen, std::optional<bool> accessibility) {
  std::lock_guard lock(mutex_);
  if (screen) screen_ = *screen;
  if (accessibility) {
    accessibility_ = *accessibility;
    // Cancels a pending grant, which would otherwise turn an explicit false back into true on a
    // later read.
    accessibility_granted_at_.reset();
  }
}

}  // namespace vord
