/*
 * Fetches the daemon's status in an endless loop and hands each record to a callback on the same
 * thread, so a slow callback delays the next poll.
 */
#include "daemon/status_poller.h"

#include <thread>

#include "daemon/vord_client.h"

namespace vantorel::daemon {

nlohmann::json substitute_status() {
  return {{"state", "starting"}, {"activity", nlohmann::json::array()}};
}

nlohmann::json poll_status() {
  auto reply = VordClient::request("GET", "/status");
  return reply.ok() ? std::move(reply).value() : substitute_status();
}

void StatusPoller::run() {
  for (;;) {
    apply_(poll_status());
    std::this_thread::sleep_for(period_);
  }
}

}  // namespace vantorel::daemon
