// Both windows of the real configuration load a probe page under the shipped policy and grants,
// call the application's commands through the bridge, and report what came back. The commands
// reach the development daemon, whose request log shows what was sent.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>

#include "config/config.h"
#include "daemon/page_commands.h"
#include "daemon/vord_client.h"
#include "shell/gtk/app/gtk_app.h"
#include "tests/unit/devd/dev_daemon.h"

namespace vantorel {
namespace {

using nlohmann::json;

// Run in both windows. Every call is settled into {ok} or {error}, then the lot is reported.
constexpr char kProbe[] = R"JS(
const V = window.__VANTOREL__;
const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error: String(error) }));
window.addEventListener('load', async () => {
  const report = { page: location.pathname };
  report.listen = await settle(V.listen('status', () => {}));
  report.status = await settle(V.invoke('status'));
  report.hide = await settle(V.invoke('window:hide'));
  report.move = await settle(V.invoke('window:set_position', { x: 5, y: 5 }));
  report.version = await settle(V.invoke('app:version'));
  report.emit = await settle(V.invoke('event:emit', { event: 'pointer', payload: { type: 'show' } }));
  report.emit_to = await settle(V.invoke('event:emit_to', { target: 'panel', event: 'status', payload: {} }));
  report.devtools = await settle(V.invoke('webview:toggle_devtools'));
  if (location.pathname === '/index.html') {
    // The held request must not hold up the ones after it.
    const order = [];
    const held = settle(V.invoke('vord_call', { method: 'GET', path: '/history?limit=300' }))
      .then((r) => { order.push('history'); return r; });
    const quick = settle(V.invoke('stop_all')).then((r) => { order.push('stop_all'); return r; });
    report.stop_all = await quick;
    report.history = await held;
    report.order = order;
    report.refused = [];
    for (const [method, path] of [['get', '/history'], ['GET', '/history/'], ['GET', '/status'],
                                  ['GET', '/history\r\nX-Extra: 1'], ['POST', '/stop-all']]) {
      report.refused.push(await settle(V.invoke('vord_call', { method, path })));
    }
    report.pause = await settle(V.invoke('vord_call', { method: 'POST', path: '/pause', body: { minutes: 0 } }));
    report.pair_missing = await settle(V.invoke('pair', { code: 'ABCD1234' }));
    report.pair = await settle(V.invoke('pair', { code: 'ABCD1234', server: 'https://example.test' }));
    report.login_query = await settle(V.invoke('login_item', {}));
    report.login_off = await settle(V.invoke('login_item', { enabled: false }));
    report.login_after = await settle(V.invoke('login_item', {}));
  }
  await V.invoke('report', report);
});
)JS";

// The daemon is a fixture member, so it outlives the application run and its request log can still
// be read once both windows are gone.
class PageBridgeTest : public ::testing::Test {
 protected:
  // A failed start ends SetUp with a fatal assertion, and the test body is then skipped. The
  // autostart path is built from daemon.home(), so the daemon comes first.
  void SetUp() override {
    ASSERT_TRUE(daemon.start());
    // The test's own autostart entry goes under the temporary home too.
    g_setenv("XDG_CONFIG_HOME", (daemon.home() / ".config").c_str(), TRUE);
    // Armed before a page loads, so the probe's history call is the one held for 5000 ms. The
    // stop_all sent right after it can then finish first, which is what the order check relies on.
    daemon.call("POST", "/dev/hang", json{{"path", "/history"}, {"ms", 5000}, {"count", 1}});
  }

  // The shipped configuration with each page swapped for the probe, served with its own policy.
  shell::AppConfig probe_config() {
    // Starts from the real configuration so that windows, grants and policy are the ones under
    // test. Only the identifier and the asset source differ.
    auto config = config::app_config();
    config.identifier += ".bridgetest";
    // Copied out first because config.serve_asset is overwritten next. The lambda captures the
    // copy by value, so it stays valid after this function returns.
    auto shipped = config.serve_asset;
    config.serve_asset = [shipped](const std::string& path) {
      if (path == "/index.html" || path == "/pointer.html") {
        // The shipped response is fetched and only its body replaced, so the probe runs under
        // whatever else that response carries for the page.
        auto response = shipped(path);
        response.body = "<!doctype html><html><head><script src=\"/probe.js\"></script></head><body></body></html>";
        return response;
      }
      if (path == "/probe.js") return shell::SchemeResponse{200, "text/javascript", {}, kProbe};
      return shipped(path);
    };
    return config;
  }

  vord::testing::DevDaemon daemon;
};

TEST_F(PageBridgeTest, BothPagesReachTheCommandsUnderTheGrants) {
  std::mutex mutex;
  std::map<std::string, json> reports;
  shell::App* app = nullptr;
  shell::Hooks hooks;
  hooks.commands = daemon::page_commands({
      .request = [](std::string_view method, std::string_view path,
                    const std::optional<json>& body) { return daemon::VordClient::request(method, path, body); },
      .apply_status = [](const json&) {},
      .autostart = [&]() -> shell::Autostart* { return app ? &app->autostart() : nullptr; },
      .quit = [&] { app->exit(0); },
  });
  hooks.commands.push_back({"report", shell::Command::Runs::MainThread, {}, [&](const json& args) -> Result<json> {
                              std::lock_guard lock(mutex);
                              reports[args.value("page", "")] = args;
                              if (reports.size() == 2) app->exit(0);
                              return json(nullptr);
                            }});
  hooks.setup = [&](shell::App& a) -> Result<void> {
    app = &a;
    if (auto* entry = &a.autostart(); !entry->enable().ok()) return Error{"couldn't enable start at login"};
    g_timeout_add_seconds(
        90,
        [](gpointer a) {
          static_cast<shell::App*>(a)->exit(99);
          return G_SOURCE_REMOVE;
        },
        &a);
    return {};
  };

  auto code = shell::gtk::run(probe_config(), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 0) << "a page never reported";

  for (const char* page : {"/index.html", "/pointer.html"}) {
    SCOPED_TRACE(page);
    const json& report = reports[page];
    EXPECT_TRUE(report["listen"].contains("ok")) << report["listen"];
    EXPECT_EQ(report["status"]["ok"]["state"], "unpaired") << report["status"];
    EXPECT_TRUE(report["hide"].contains("error")) << "hiding is not granted";
    EXPECT_TRUE(report["move"].contains("error")) << "moving is not granted";
    // Granted, but offered by no page: refused, as is sending events the native side sends.
    for (const char* refused : {"version", "emit", "emit_to", "devtools"}) {
      EXPECT_TRUE(report[refused].contains("error")) << refused << ": " << report[refused].dump();
    }
  }

  const json& panel = reports["/index.html"];
  EXPECT_EQ(panel["order"], json::array({"stop_all", "history"}));
  EXPECT_TRUE(panel["history"]["ok"].is_array()) << panel["history"];
  EXPECT_EQ(panel["stop_all"]["ok"]["state"], "unpaired");
  EXPECT_EQ(panel["refused"], json::array({
                                  {{"error", "not allowed: get /history"}},
                                  {{"error", "not allowed: GET /history/"}},
                                  {{"error", "not allowed: GET /status"}},
                                  {{"error", "not allowed: GET /history\r\nX-Extra: 1"}},
                                  {{"error", "not allowed: POST /stop-all"}},
                              }));
  EXPECT_TRUE(panel["pause"]["ok"].is_object()) << panel["pause"];
  EXPECT_TRUE(panel["pair_missing"].contains("error"));
  EXPECT_EQ(panel["pair"]["ok"]["state"], "idle") << panel["pair"];
  EXPECT_EQ(panel["login_query"]["ok"], true);
  EXPECT_EQ(panel["login_off"]["ok"], false);
  EXPECT_EQ(panel["login_after"]["ok"], false);

  // What reached the daemon: the query kept, nothing of the refused calls.
  std::vector<std::string> sent;
  for (const auto& entry : daemon.request_log()) {
    sent.push_back(entry["method"].get<std::string>() + " " + entry["path"].get<std::string>());
  }
  EXPECT_NE(std::find(sent.begin(), sent.end(), "GET /history?limit=300"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "POST /pair"), sent.end());
  for (const auto& line : sent) {
    EXPECT_NE(line, "get /history");
    EXPECT_EQ(line.find("X-Extra"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantorel
