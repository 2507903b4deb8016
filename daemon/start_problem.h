#pragma once

// Why no daemon runs although the supervisor keeps starting one, in words for the person, and the
// board on which the supervisor posts it for whoever shows the status.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vantorel::daemon {

struct StartProblem {
  std::string summary;  // one short line: what is wrong and where
  std::string detail;   // what happened, and what would mend it
  std::string log;      // the log file, as the person would type its name
  bool operator==(const StartProblem&) const = default;
};

// A start of `program` that failed with `os_error`; the program's file tells what is wrong.
StartProblem failed_start_problem(const std::filesystem::path& program, const std::string& os_error,
                                  const std::filesystem::path& log);
// A daemon that keeps ending right after its start; `last_end` says how it ended the last time.
StartProblem quick_end_problem(const std::filesystem::path& program, const std::string& last_end,
                               const std::filesystem::path& log);

class StartProblemBoard {
 public:
  void post(StartProblem problem);
  void clear();
  std::optional<StartProblem> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<StartProblem> current_;  // guarded by mutex_
};

// The status to show for a polled `record`: the record itself, unless it is the poller's
// stand-in for a daemon that cannot be asked while a start problem is known; then the state
// "unavailable" with the problem, so that a failure never reads as "Starting…".
nlohmann::json status_with_problem(const nlohmann::json& record, const std::optional<StartProblem>& problem);

}  // namespace vantorel::daemon
