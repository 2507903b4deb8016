#include "overlay/pointer_feed.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/error_line.h"
#include "config/config.h"
#include "daemon/send_all.h"
#include "daemon/vord_client.h"
#include "overlay/overlay_window.h"
#include "overlay/pointer_stream.h"

namespace vantorel::overlay {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kRequest =
    "GET /pointer HTTP/1.1\r\n"
    "Host: vord\r\n"
    "Accept: text/event-stream\r\n"
    "\r\n";

const std::string& pointer_label() {
  static const std::string label(config::kPointerLabel);
  return label;
}

// Sleeps for `pause`; false when a stop was requested meanwhile.
bool pause(std::stop_token stop, std::chrono::milliseconds pause) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, pause, [] { return false; });
  return !stop.stop_requested();
}

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Adds where the user's own cursor is, in the overlay page's CSS pixels, so the hand can appear
// beside it. Main thread.
void add_start(shell::App& app, Json& record) {
  const auto cursor = app.cursor_position();
  shell::Window* window = app.window(config::kPointerLabel);
  if (!cursor || window == nullptr) return;
  const auto scale = window->scale_factor();
  const double factor = scale ? scale.value() : 1.0;
  record["start"] =
      Json::object({{"x", finite_or_null(cursor->x / factor)}, {"y", finite_or_null(cursor->y / factor)}});
}

// How a record waits for a busy page: a run of moves merges into the newest; whether the hand is
// shown is kept for a page that starts listening late.
shell::EventOptions options_for(const std::string& type) {
  return {.merges = type == "move", .retained = type == "show" || type == "hide"};
}

// Main thread.
void forward(shell::App& app, const std::string& type, shell::PayloadText record) {
  app.emit_to(pointer_label(), "pointer", std::move(record), options_for(type));
}

}  // namespace

PointerFeed::PointerFeed() : PointerFeed(Timing{}) {}

PointerFeed::PointerFeed(Timing timing)
    : timing_(timing),
      overlay_requests_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      delayed_hide_(timing.hide_delay) {}

void PointerFeed::run_for_good(shell::App& app) {
  for (;;) {
    try {
      PointerFeed feed;
      feed.run(app);
    } catch (const std::system_error& error) {
      write_error_line(std::string("couldn't start the pointer feed: ") + error.what());
    }
    std::this_thread::sleep_for(Timing{}.reconnect_pause);
  }
}

void PointerFeed::run(shell::App& app, std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (auto socket = daemon::VordClient::connect()) {
      stream(app, socket->get());
      socket->reset();  // closed before the pause: at most one stream is open at a time
    }
    if (!pause(stop, timing_.reconnect_pause)) return;
  }
}

void PointerFeed::stream(shell::App& app, int socket) {
  // A failed write shows as the end of the stream in the reading that follows.
  (void)daemon::send_all(socket, kRequest);
  read_pointer_records(socket, [this, &app](Json record) { dispatch(app, std::move(record)); });
}

void PointerFeed::dispatch(shell::App& app, Json record) {
  std::string type;
  if (record.is_object()) {
    const auto member = record.find("type");
    if (member != record.end() && member->is_string()) type = member->get<std::string>();
  }

  // Every step is posted, so the page and the window see the records in the order they came.
  if (type == "show") {
    ++*overlay_requests_;
    app.post([&app, record = std::move(record)]() mutable {
      add_start(app, record);
      OverlayWindow::apply_shown(app, true);
      forward(app, "show", shell::payload_text(record));
    });
  } else if (type == "hide") {
    const std::uint64_t request = ++*overlay_requests_;
    app.post([&app, text = shell::payload_text(record)] { forward(app, "hide", text); });
    delayed_hide_.schedule([&app, requests = overlay_requests_, request] {
      // Checked on the main loop, where the overlay requests take effect in order.
      app.post([&app, requests, request] {
        if (*requests == request) OverlayWindow::apply_shown(app, false);
      });
    });
  } else if (type == "conceal") {
    ++*overlay_requests_;
    OverlayWindow::set_shown(app, false);
  } else if (type == "reveal") {
    ++*overlay_requests_;
    OverlayWindow::set_shown(app, true);
  } else {
    // Converted on this thread, so the main loop only hands the text on.
    app.post([&app, type, text = shell::payload_text(record)] { forward(app, type, text); });
  }
}

}  // namespace vantorel::overlay
