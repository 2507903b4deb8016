#pragma once

// What each request does: the daemon interface the app uses, and the /dev/ requests through
// which tests and scripts steer this stand-in. Every request is logged before it is answered.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "dev/vord/http_server.h"
#include "dev/vord/pointer_streams.h"
#include "dev/vord/request_log.h"
#include "dev/vord/simulation.h"
#include "dev/vord/store.h"

namespace vord {

class Router {
 public:
  // `exit_daemon` ends the process with the given status; it never returns. `stop_accepting`
  // makes the server stop taking connections.
  Router(Store& store, PointerStreams& pointer, Simulation& simulation, RequestLog& log, std::filesystem::path data_dir,
         std::function<void(int)> exit_daemon, std::function<void()> stop_accepting)
      : store_(store),
        pointer_(pointer),
        simulation_(simulation),
        log_(log),
        data_dir_(std::move(data_dir)),
        exit_daemon_(std::move(exit_daemon)),
        stop_accepting_(std::move(stop_accepting)) {}

  Response handle(const Request& request);

 private:
  struct Hang {
    long ms;
    long count;
  };

  Response dispatch(const Request& request);
  void hold_if_hung(const Request& request);

  Response pair(const nlohmann::json& body);
  Response pause(const nlohmann::json& body);
  Response history(const Request& request);
  Response open_permission(const nlohmann::json& body);
  Response dev_activity(const nlohmann::json& body);
  Response dev_activity_end(const nlohmann::json& body);
  Response dev_state(const nlohmann::json& body);
  Response dev_hang(const nlohmann::json& body);
  Response dev_exit(const nlohmann::json& body);
  Response dev_simulate(const nlohmann::json& body);
  Response dev_pointer(const nlohmann::json& body);
  Response dev_pair_now(const nlohmann::json& body);
  Response dev_flood(const nlohmann::json& body);
  Response dev_padding(const nlohmann::json& body);
  Response dev_fork(const nlohmann::json& body);

  Store& store_;
  PointerStreams& pointer_;
  Simulation& simulation_;
  RequestLog& log_;
  std::filesystem::path data_dir_;
  std::function<void(int)> exit_daemon_;
  std::function<void()> stop_accepting_;
  std::mutex hangs_mutex_;
  std::map<std::string, Hang> hangs_;
};

}  // namespace vord
