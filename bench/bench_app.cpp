// The app as shipped, plus what only a measurement needs: its two page scripts are served with a
// few lines of instrumentation around them, and one more command, `bench_echo`, lets the pages tell
// the bench when they have loaded and when the overlay has handled a numbered pointer record. Each
// answer is one line on standard output with the main loop's CLOCK_MONOTONIC time:
//
//   loaded panel|pointer <ns>   the page's load event
//   echo <seq> <ns>             the overlay handled the pointer record with this `seq`
//   rtt <ms>                    mean page → native → page round trip of `bench_echo`
//
// The shipped program never contains any of this: it is another executable built from the same
// libraries, whose pages are the shipped ones with the wrapper below added when served.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/application.h"
#include "base/monotonic_clock.h"
#include "config/config.h"
#include "shell/gtk/app/gtk_app.h"

namespace {

using vantorel::shell::Json;

// The panel page reports its load event.
constexpr std::string_view kPanelPrefix = R"JS(addEventListener('load', () => {
  const bridge = window.__VANTOREL__;
  if (bridge) bridge.invoke('bench_echo', { loaded: 'panel' }).catch(() => {});
});
)JS";

// The overlay script runs unchanged inside a function whose `window` hands it a bridge that echoes
// every numbered record after the page's own listener has handled it, and answers a "bench-rtt"
// record with the mean round trip of `count` sequential echo calls (the echo leg, measured alone).
constexpr std::string_view kPointerPrefix = R"JS((() => {
  const real = window.__VANTOREL__;
  const echo = (args) => real.invoke('bench_echo', args).catch(() => {});
  addEventListener('load', () => echo({ loaded: 'pointer' }));
  async function roundTrips(count) {
    const begin = performance.now();
    for (let i = 0; i < count; i++) await real.invoke('bench_echo', { ping: i });
    echo({ rtt_ms: (performance.now() - begin) / count });
  }
  const bridge = real && Object.freeze({
    invoke: real.invoke,
    unlisten: real.unlisten,
    listen: (event, handler) => real.listen(event, (payload, meta) => {
      handler(payload, meta);
      if (event !== 'pointer' || payload === null || typeof payload !== 'object') return;
      if (typeof payload.seq === 'number') echo({ seq: payload.seq });
      if (payload.type === 'bench-rtt') roundTrips(payload.count);
    }),
  });
  // Over a stand-in target: the real global's bridge property may not be reported differently.
  // The global's own methods (matchMedia, say) are called on it, not on the stand-in.
  const host = new Proxy({}, {
    get: (target, name) => {
      if (name === '__VANTOREL__') return bridge;
      const value = Reflect.get(window, name);
      return typeof value === 'function' ? value.bind(window) : value;
    },
  });
  ((window) => {
)JS";

constexpr std::string_view kPointerSuffix = R"JS(
  })(host);
})();
)JS";

void say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) return;
}

vantorel::Result<Json> bench_echo(const Json& args) {
  const long long now = vantorel::monotonic_ns();
  if (!args.is_object()) return Json(nullptr);
  if (auto seq = args.find("seq"); seq != args.end() && seq->is_number()) {
    say("echo " + std::to_string(seq->get<long long>()) + " " + std::to_string(now));
  } else if (auto loaded = args.find("loaded"); loaded != args.end() && loaded->is_string()) {
    say("loaded " + loaded->get<std::string>() + " " + std::to_string(now));
  } else if (auto rtt = args.find("rtt_ms"); rtt != args.end() && rtt->is_number()) {
    say("rtt " + std::to_string(rtt->get<double>()));
  }
  return Json(nullptr);
}

vantorel::shell::SchemeResponse serve(const std::string& path) {
  auto response = vantorel::config::serve_asset(path);
  if (response.status != 200) return response;
  if (path == "/app.js") response.body = std::string(kPanelPrefix) + response.body;
  if (path == "/pointer.js") {
    response.body = std::string(kPointerPrefix) + response.body + std::string(kPointerSuffix);
  }
  return response;
}

}  // namespace

int main() {
  // As in the shipped entry: detached threads use the application until the process ends.
  auto* application = new vantorel::app::Application;
  auto hooks = application->hooks();
  hooks.commands.push_back(
      {.name = "bench_echo", .runs = vantorel::shell::Command::Runs::MainThread, .args = {}, .run = bench_echo});
  auto config = vantorel::config::app_config();
  config.serve_asset = serve;
  vantorel::shell::gtk::run_to_exit(config, std::move(hooks));
}
