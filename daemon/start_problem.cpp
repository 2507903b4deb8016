#include "daemon/start_problem.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "daemon/status_poller.h"

namespace vantorel::daemon {
namespace {

// Paths are bytes; what the tray and the pages show must be UTF-8.
std::string shown(const std::string& bytes) {
  const nlohmann::json text = bytes;
  return nlohmann::json::parse(text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).get<std::string>();
}

// The home folder as "~", the way the README names the log.
std::string as_typed(const std::filesystem::path& file) {
  const char* home = std::getenv("HOME");
  const std::string name = file.native();
  if (home != nullptr && *home != '\0') {
    const std::string prefix = std::filesystem::path(home).native() + "/";
    if (name.starts_with(prefix)) return shown("~/" + name.substr(prefix.size()));
  }
  return shown(name);
}

}  // namespace

StartProblem failed_start_problem(const std::filesystem::path& program, const std::string& os_error,
                                  const std::filesystem::path& log) {
  if (program.empty()) {
    return {"vord couldn't be found",
            "vantorel could not tell where its own program is, so it cannot find its daemon vord "
            "beside it.",
            as_typed(log)};
  }
  const std::string where = shown(program.parent_path().native());
  const std::string path = shown(program.native());
  std::error_code error;
  if (!std::filesystem::exists(program, error)) {
    return {"vord is missing from " + where,
            "vantorel starts its daemon vord from " + path +
                ", and there is nothing there. vord is installed apart from vantorel; once it is "
                "in place, vantorel starts it by itself.",
            as_typed(log)};
  }
  if (::access(program.c_str(), X_OK) != 0) {
    return {"vord in " + where + " can't be run",
            path + " is there but is not a program this user may run (" + os_error +
                "). Once it is, vantorel starts it by itself.",
            as_typed(log)};
  }
  return {"vord couldn't be started",
          "Starting " + path + " failed: " + os_error + ". vantorel tries again every few seconds.", as_typed(log)};
}

StartProblem quick_end_problem(const std::filesystem::path& program, const std::string& last_end,
                               const std::filesystem::path& log) {
  return {"vord stops right after it starts",
          shown(program.native()) + " keeps ending moments after its start (the last time with " + last_end +
              "). What it wrote is in the log; vantorel starts it again every few "
              "seconds.",
          as_typed(log)};
}

void StartProblemBoard::post(StartProblem problem) {
  std::lock_guard lock(mutex_);
  current_ = std::move(problem);
}

void StartProblemBoard::clear() {
  std::lock_guard lock(mutex_);
  current_.reset();
}

std::optional<StartProblem> StartProblemBoard::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

nlohmann::json status_with_problem(const nlohmann::json& record, const std::optional<StartProblem>& problem) {
  if (!problem || record != substitute_status()) return record;
  return {{"state", "unavailable"},
          {"activity", nlohmann::json::array()},
          {"problem", {{"summary", problem->summary}, {"detail", problem->detail}, {"log", problem->log}}}};
}

}  // namespace vantorel::daemon
