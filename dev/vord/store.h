#pragma once

// The daemon's state: pairing, pause, running activities, permissions and the history. Every
// method is safe from any thread. The pairing (pairing.json), the pause with its end
// (pause.json) and the history (history.jsonl) live in the data directory, so a restarted daemon
// is still paired and paused until the pause's end; the rest starts afresh.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev/vord/history_file.h"
#include "dev/vord/time_text.h"

namespace vord {

struct Activity {
  std::string id;
  std::string kind;
  std::string what;
  std::optional<std::string> who;
  TimePoint since;
};

class Store {
 public:
  Store(const std::filesystem::path& data_dir, std::string name, std::string version);

  // The status record; ends a timed pause whose end has passed.
  nlohmann::json status();
  // Every status record from now on carries a member `padding` of this many bytes (0: none).
  void set_padding(std::size_t bytes);

  void pair(std::string server);
  std::optional<std::string> server();
  // Ends every activity (result "stopped") and forgets the pairing and any pause.
  void unpair();
  bool paired();
  // True while paired, not paused and no test has forced a state: agents may start work.
  bool agents_may_work();

  void pause_for(std::chrono::milliseconds length);
  void pause_until_resumed();
  void resume();

  std::string start_activity(std::string kind, std::string what, std::optional<std::string> who, TimePoint since);
  // False when no running activity has that id.
  bool end_activity(const std::string& id, std::string result, std::optional<std::string> detail);
  bool running(const std::string& id);
  void stop_all(const std::string& detail);

  // Newest first, at most `limit` entries.
  nlohmann::json history(std::size_t limit);

  nlohmann::json permissions();
  // Asking to open a permission grants it a moment later, as a person would in the settings.
  void open_permission(const std::string& which);

  // A state shown verbatim instead of the derived one, until it is set back to nothing.
  void force_state(std::optional<std::string> state);
  void set_name(std::string name);
  void set_version(std::string version);
  // A version being installed; nothing when none is.
  void set_updating(std::optional<std::string> version);
  void set_permissions(std::optional<bool> screen, std::optional<bool> accessibility);

  // Holds the state still, so that the process can end without cutting a history write short.
  std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }

 private:
  void end_pause_if_due(TimePoint now);
  void add_history(nlohmann::json entry, TimePoint now);
  void save_pairing();
  // Takes up a pause kept from an earlier run, unless it has ended since.
  void load_pause(TimePoint now);
  // Sets the pause (until `until`, or until resumed) or ends it, and keeps it on disk.
  void set_pause(bool paused, std::optional<TimePoint> until = std::nullopt);
  void save_pause();
  // When the pause ends, as the status and the pause file say it: a time, or "resume".
  std::string pause_end_text() const;
  void end_all(const std::string& detail, TimePoint now);
  std::string derived_state() const;

  std::mutex mutex_;
  std::filesystem::path pairing_path_;
  std::filesystem::path pause_path_;
  HistoryFile history_file_;
  std::vector<nlohmann::json> history_;
  std::string name_;
  std::string version_;
  std::optional<std::string> updating_;
  std::optional<std::string> server_;
  bool paused_ = false;
  std::optional<TimePoint> paused_until_;
  std::vector<Activity> activities_;
  std::uint64_t next_id_ = 1;
  bool screen_ = true;
  bool accessibility_ = false;
  std::optional<TimePoint> accessibility_granted_at_;
  std::optional<std::string> forced_state_;
  std::size_t padding_ = 0;
};

}  // namespace vord
