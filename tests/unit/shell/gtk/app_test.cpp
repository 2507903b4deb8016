// The backend as the application uses it: real WebKit views loading pages over the application
// scheme, the bridge in both directions, exit, and a second launch handing over.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/payload_store.h"
#include "shell/gtk/app/gtk_app.h"
#include "shell/linux/exec_hygiene.h"

namespace vantorel::shell {
namespace {

constexpr char kPolicy[] = "default-src 'self'; script-src 'self'";

std::string page(const std::string& name) {
  return "<!doctype html><html><head><title>" + name +
         "</title><script src=\"/test.js\"></script><script>window.inlineRan = "
         "true;</script></head><body></body></html>";
}

WindowDefinition window(const std::string& label, const std::string& page_name) {
  WindowDefinition definition;
  definition.label = label;
  definition.page = page_name;
  definition.title = label;
  definition.width = 200;
  definition.height = 150;
  definition.visible = false;
  definition.transparent = true;
  definition.background = std::array<std::uint8_t, 4>{0, 0, 0, 0};
  return definition;
}

// Two windows, `main` (index.html) and `other` (other.html); both pages run `script` as /test.js.
// A page may frame /frame.html, which runs `frame_script` as /frame.js under no policy.
AppConfig config(const std::string& id, const std::string& script, const std::string& frame_script = "") {
  AppConfig config;
  config.product_name = "shelltest";
  config.version = "1.2.3";
  config.identifier = id;
  config.scheme = "vantorel";
  config.page_global = "__VANTOREL__";
  config.restart_variable = "VANTOREL_RESTART_HISTORY";
  config.windows = {window("main", "index.html"), window("other", "other.html")};
  config.serve_asset = [script, frame_script](const std::string& path) {
    if (path == "/index.html" || path == "/other.html") {
      return SchemeResponse{200, "text/html", {{"Content-Security-Policy", kPolicy}}, page(path)};
    }
    if (path == "/test.js") return SchemeResponse{200, "text/javascript", {}, script};
    if (path == "/frame.html") {
      return SchemeResponse{200, "text/html", {}, "<!doctype html><script src=\"/frame.js\"></script>"};
    }
    if (path == "/frame.js") return SchemeResponse{200, "text/javascript", {}, frame_script};
    return SchemeResponse{404, "text/plain", {}, "not found"};
  };
  config.permits = [](std::string_view command, std::string_view) {
    return command == "app:version" || command.starts_with("event:");
  };
  return config;
}

Command main_thread(std::string name, std::function<Result<Json>(const Json&)> run) {
  return Command{std::move(name), Command::Runs::MainThread, {}, std::move(run)};
}

// Ends a test that hangs with exit code 99 instead of blocking the run.
Result<void> arm_deadline(App& app) {
  g_timeout_add_seconds(
      60,
      [](gpointer app) {
        static_cast<App*>(app)->exit(99);
        return G_SOURCE_REMOVE;
      },
      &app);
  return {};
}

// Hooks that keep the running application in `app` and end a test that hangs.
Hooks watched(App*& app) {
  Hooks hooks;
  hooks.setup = [&app](App& a) -> Result<void> {
    app = &a;
    return arm_deadline(a);
  };
  return hooks;
}

// The page's "report" command: keeps what the page reports and ends the run with `code`.
Command report_into(Json& report, App*& app, int code = 0) {
  return main_thread("report", [&report, &app, code](const Json& args) -> Result<Json> {
    report = args;
    app->exit(code);
    return Json(nullptr);
  });
}

std::string unique_id(const std::string& test) { return "app.vantorel.test." + test + std::to_string(getpid()); }

TEST(ShellApp, PagesLoadOverTheSchemeUnderTheirPolicy) {
  const std::string script = R"JS(
    const violations = [];
    const violated = new Promise((resolve) => document.addEventListener('securitypolicyviolation', (e) => {
      violations.push(e.violatedDirective);
      resolve();
    }));
    const loaded = new Promise((resolve) => window.addEventListener('load', resolve));
    Promise.all([loaded, violated]).then(async () => {
      if (location.pathname !== '/index.html') return;
      const answer = await fetch('/index.html');
      await window.__VANTOREL__.invoke('report', {
        inlineRan: window.inlineRan === true,
        violations,
        policy: answer.headers.get('content-security-policy'),
        origin: location.origin,
      });
    });
  )JS";
  App* app = nullptr;
  Json report;
  Hooks hooks = watched(app);
  hooks.commands.push_back(report_into(report, app));
  auto code = gtk::run(config(unique_id("policy"), script), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 0) << "the page never reported";
  EXPECT_EQ(report["inlineRan"], false);
  EXPECT_NE(report["violations"].dump().find("script-src"), std::string::npos) << report.dump();
  EXPECT_EQ(report["policy"], kPolicy);
  EXPECT_EQ(report["origin"], "vantorel://localhost");
}

TEST(ShellApp, EveryCallSettlesAndExitRunsTheHookFirst) {
  const std::string script = R"JS(
    window.addEventListener('load', async () => {
      if (location.pathname !== '/index.html') return;
      const V = window.__VANTOREL__;
      const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
      const results = {
        echo: await settle(V.invoke('echo', { text: 'a "quoted"\nline' })),
        both: await Promise.all([settle(V.invoke('slow', {})), settle(V.invoke('echo', { text: 'fast' }))]),
        unknown: await settle(V.invoke('nope', {})),
        wrongType: await settle(V.invoke('echo', { text: 5 })),
        missing: await settle(V.invoke('echo', {})),
        failing: await settle(V.invoke('fail')),
        throwing: await settle(V.invoke('throw')),
        version: await settle(V.invoke('app:version')),
        emit: await settle(V.invoke('event:emit', { event: 'status', payload: { state: 'forged' } })),
        hide: await settle(V.invoke('window:hide', {})),
        unlistenUnknown: await settle(V.invoke('event:unlisten', { id: 'x' })),
      };
      await V.invoke('report', results);
    });
  )JS";
  App* app = nullptr;
  Json report;
  std::atomic<bool> slow_may_finish{false};
  int exit_hooks = 0;
  bool window_alive_in_hook = false;
  Hooks hooks = watched(app);
  // The fast echo's answer releases the slow call, so the slow one only finishes if calls on worker
  // threads run side by side.
  hooks.commands.push_back(
      Command{"echo", Command::Runs::Worker, {{"text", ArgType::String, true}}, [&](const Json& args) -> Result<Json> {
                if (args.value("text", "") == "fast") slow_may_finish = true;
                return args;
              }});
  hooks.commands.push_back(Command{"slow", Command::Runs::Worker, {}, [&](const Json&) -> Result<Json> {
                                     const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                     while (!slow_may_finish && std::chrono::steady_clock::now() < deadline) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     }
                                     return Json(slow_may_finish.load() ? "slow" : "serialised");
                                   }});
  hooks.commands.push_back(main_thread("fail", [](const Json&) -> Result<Json> { return Error{"no luck"}; }));
  hooks.commands.push_back(main_thread("throw", [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); }));
  hooks.commands.push_back(report_into(report, app, 3));
  hooks.on_event = [&](App& a, RunEvent event) {
    if (event != RunEvent::Exit) return;
    ++exit_hooks;
    Window* main = a.window("main");
    window_alive_in_hook = main && main->is_visible().ok();
  };

  auto code = gtk::run(config(unique_id("calls"), script), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 3) << "the page never reported";
  EXPECT_EQ(exit_hooks, 1);
  EXPECT_TRUE(window_alive_in_hook);

  EXPECT_EQ(report["echo"], Json::parse(R"({"ok": {"text": "a \"quoted\"\nline"}})"));
  EXPECT_EQ(report["both"][0], Json::parse(R"({"ok": "slow"})"));
  EXPECT_EQ(report["unknown"], Json::parse(R"({"error": "unknown command: nope"})"));
  EXPECT_EQ(report["wrongType"], Json::parse(R"({"error": "command echo: argument `text` must be a string"})"));
  EXPECT_EQ(report["missing"], Json::parse(R"({"error": "command echo: missing required argument `text`"})"));
  EXPECT_EQ(report["failing"], Json::parse(R"({"error": "no luck"})"));
  EXPECT_EQ(report["throwing"], Json::parse(R"({"error": "command throw failed: boom"})"));
  // Granted, but not a built-in the layer has: refused like one that is not granted. No page may
  // send an event, so none can pass for the native side's.
  EXPECT_EQ(report["version"], Json::parse(R"({"error": "command app:version is not allowed in window `main`"})"));
  EXPECT_EQ(report["emit"], Json::parse(R"({"error": "command event:emit is not allowed in window `main`"})"));
  EXPECT_EQ(report["hide"], Json::parse(R"({"error": "command window:hide is not allowed in window `main`"})"));
  EXPECT_EQ(report["unlistenUnknown"],
            Json::parse(R"({"error": "command event:unlisten: argument `id` must be a number"})"));
}

TEST(ShellApp, EventsAndRepliesReachThePageIntactWhateverTheirSize) {
  // Past a size, payloads and replies go by reference and the page fetches them: the page sees
  // the same values, in the same order.
  const std::string script = R"JS(
    window.addEventListener('load', async () => {
      const V = window.__VANTOREL__;
      const seen = [{ reply: await V.invoke('large', {}) }];
      await V.listen('ping', (payload, { event, id }) => seen.push({ event, payload, numbered: typeof id === 'number' }));
      const dropped = await V.listen('ping', () => seen.push('unlistened handler ran'));
      await V.unlisten(dropped);
      await V.listen('done', () => V.invoke('seen', { page: location.pathname, seen }));
      await V.invoke('ready', {});
    });
  )JS";
  const Json payload = Json::parse(R"({"text": "quote \" backslash \\ newline \n </script> ' ${x} \u2028 é 🎉",
                                       "list": [1, null, true, 2.5]})");
  Json large = Json::array();
  while (large.dump().size() <= 3 * core::PayloadStore::kByReference) large.push_back(payload);
  App* app = nullptr;
  int ready = 0;
  std::map<std::string, Json> seen;
  Hooks hooks = watched(app);
  hooks.commands.push_back(main_thread("large", [&](const Json&) -> Result<Json> { return large; }));
  hooks.commands.push_back(main_thread("ready", [&](const Json&) -> Result<Json> {
    if (++ready == 2) {
      // From another thread, as the application's background threads emit.
      std::thread([&] {
        app->emit("ping", payload);
        app->emit("ping", large);
        app->emit_to("other", "ping", "only for other");
        app->emit("done", Json(nullptr));
      }).detach();
    }
    return Json(nullptr);
  }));
  hooks.commands.push_back(main_thread("seen", [&](const Json& args) -> Result<Json> {
    seen[args["page"].get<std::string>()] = args["seen"];
    if (seen.size() == 2) app->exit(0);
    return Json(nullptr);
  }));

  auto code = gtk::run(config(unique_id("events"), script), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 0) << "the pages never reported";
  const auto ping = [](const Json& payload) {
    return Json{{"payload", payload}, {"event", "ping"}, {"numbered", true}};
  };
  const Json reply = {{"reply", large}};
  EXPECT_EQ(seen["/index.html"], Json::array({reply, ping(payload), ping(large)}));
  EXPECT_EQ(seen["/other.html"], Json::array({reply, ping(payload), ping(large), ping("only for other")}));
}

TEST(ShellApp, APageThatListensLateGetsTheRetainedStateOnce) {
  const std::string script = R"JS(
    window.addEventListener('load', async () => {
      if (location.pathname !== '/index.html') return;
      const V = window.__VANTOREL__;
      await V.invoke('emit_before_listening', {});
      const seen = [];
      await new Promise((resolve) => {
        V.listen('lost', (payload) => seen.push({ lost: payload }));
        V.listen('state', (payload) => {
          seen.push(payload);
          resolve();
        });
      });
      // A second listener of the same event is not a new page: nothing is given again.
      await V.listen('state', () => seen.push('again'));
      await V.invoke('report', { seen });
    });
  )JS";
  App* app = nullptr;
  Json report;
  Hooks hooks = watched(app);
  // On a worker, so the events are handed over before the call's reply, and so before the page listens.
  hooks.commands.push_back(
      Command{"emit_before_listening", Command::Runs::Worker, {}, [&](const Json&) -> Result<Json> {
                app->emit("state", Json("first"), {.merges = true, .retained = true});
                app->emit("lost", Json("not kept"));
                app->emit("state", Json("latest"), {.merges = true, .retained = true});
                return Json(nullptr);
              }});
  hooks.commands.push_back(report_into(report, app));
  auto code = gtk::run(config(unique_id("late"), script), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 0) << "the page never reported";
  EXPECT_EQ(report["seen"], Json::array({"latest"}));
}

TEST(ShellApp, AHiddenPageGetsOnlyTheNewestStateAndBeforeItIsShown) {
  const std::string script = R"JS(
    window.addEventListener('load', async () => {
      if (location.pathname !== '/index.html') return;
      const V = window.__VANTOREL__;
      const seen = [];
      let stateSeen;
      const state = new Promise((resolve) => (stateSeen = resolve));
      let tickSeen;
      const tick = new Promise((resolve) => (tickSeen = resolve));
      await V.listen('state', (payload) => {
        seen.push({ payload, hidden: document.hidden });
        stateSeen();
      });
      await V.listen('tick', (payload) => {
        seen.push({ payload, hidden: document.hidden });
        tickSeen();
      });
      await V.invoke('emit_while_hidden', {});
      // An event that is not a state still reaches the hidden page, after every state was emitted.
      await tick;
      await V.invoke('show', {});
      await state;
      if (document.hidden) await new Promise((resolve) => document.addEventListener('visibilitychange', resolve));
      await V.invoke('report', { seen, hidden: document.hidden });
    });
  )JS";
  App* app = nullptr;
  Json report;
  Hooks hooks = watched(app);
  hooks.commands.push_back(Command{"emit_while_hidden", Command::Runs::Worker, {}, [&](const Json&) -> Result<Json> {
                                     for (const char* state : {"first", "second", "latest"}) {
                                       app->emit("state", Json(state), {.merges = true, .retained = true});
                                     }
                                     app->emit("tick", Json("tick"));
                                     return Json(nullptr);
                                   }});
  hooks.commands.push_back(main_thread("show", [&](const Json&) -> Result<Json> {
    return app->window("main")->show().transform([] { return Json(nullptr); });
  }));
  hooks.commands.push_back(report_into(report, app));
  auto code = gtk::run(config(unique_id("hidden"), script), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 0) << "the page never reported";
  EXPECT_EQ(report["seen"], Json::parse(R"([{"payload": "tick", "hidden": true},
                                            {"payload": "latest", "hidden": true}])"));
  EXPECT_EQ(report["hidden"], false);
}

// The window with this title among the toplevels.
GtkWindow* toplevel_titled(const std::string& title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = all; item; item = item->next) {
    const char* text = gtk_window_get_title(GTK_WINDOW(item->data));
    if (text && title == text) found = GTK_WINDOW(item->data);
  }
  g_list_free(all);
  return found;
}

TEST(ShellApp, ACloseRequestOnlyHidesTheWindow) {
  struct Probe {
    App* app = nullptr;
    std::vector<std::string> steps;
    void note() {
      auto visible = app->window("main")->is_visible();
      steps.push_back(visible ? (visible.value() ? "visible" : "hidden") : visible.error());
    }
  } probe;
  Hooks hooks;
  hooks.setup = [&](App& a) -> Result<void> {
    probe.app = &a;
    Window* main = a.window("main");
    if (!main) return Error{"no window"};
    (void)main->show();
    // As the window manager's close button or Alt+F4 asks.
    gtk_window_close(toplevel_titled("main"));
    g_idle_add(
        [](gpointer data) {
          auto* probe = static_cast<Probe*>(data);
          probe->note();
          (void)probe->app->window("main")->show();
          probe->note();
          probe->app->exit(0);
          return G_SOURCE_REMOVE;
        },
        &probe);
    return arm_deadline(a);
  };
  auto code = gtk::run(config(unique_id("close"), ""), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(probe.steps, (std::vector<std::string>{"hidden", "visible"}));
}

// The engine keeps what it drew of a page only while the page's window is the active one, and
// otherwise paints the whole page again every 10 s; an overlay never gets the focus.
TEST(ShellApp, AnOverlayCountsAsActiveOnceShown) {
  struct Probe {
    App* app = nullptr;
    bool before = true;
    int polls = 0;
  } probe;
  Hooks hooks;
  hooks.setup = [&](App& a) -> Result<void> {
    probe.app = &a;
    Window* overlay = a.window("other");
    if (!overlay) return Error{"no window"};
    if (auto made = overlay->make_overlay(); !made) return made;
    probe.before = gtk_window_is_active(toplevel_titled("other"));
    (void)overlay->show();
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* probe = static_cast<Probe*>(data);
          if (!gtk_window_is_active(toplevel_titled("other")) && ++probe->polls < 500) return G_SOURCE_CONTINUE;
          probe->app->exit(probe->polls < 500 ? 0 : 1);
          return G_SOURCE_REMOVE;
        },
        &probe);
    return arm_deadline(a);
  };
  AppConfig overlaid = config(unique_id("overlay-active"), "");
  overlaid.windows[1].overlay = true;
  auto code = gtk::run(overlaid, std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_FALSE(probe.before) << "not before it is shown";
  EXPECT_EQ(code.value(), 0) << "the shown overlay never counted as active";
}

TEST(ShellApp, OnlyTheAppPagesOwnTopFrameCanCall) {
  // A frame of another origin (here a sandboxed one) tries every way it has to send a command;
  // the page itself tries to post past the bridge. None may reach the native side.
  const std::string frame_script = R"JS(
    const attempt = (how) => { try { return String(how()); } catch (error) { return error.name; } };
    const call = JSON.stringify({ cmd: 'forged', args: {} });
    const stamped = JSON.stringify({ origin: 'vantorel://localhost', message: call });
    const post = (message) => window.webkit.messageHandlers.vantorel.postMessage(message);
    const tries = {
      ownHandler: attempt(() => [post(call), post(stamped)]),
      parentBridge: attempt(() => parent.__VANTOREL__.invoke('forged')),
      parentDocument: attempt(() => parent.document.dispatchEvent(new CustomEvent('vantorel-bridge-call', {
        detail: JSON.stringify({ id: 1, message: JSON.stringify({ cmd: 'forged', args: {} }) }), cancelable: true }))),
      ownDocument: attempt(() => document.dispatchEvent(new CustomEvent('vantorel-bridge-call', {
        detail: JSON.stringify({ id: 1, message: JSON.stringify({ cmd: 'forged', args: {} }) }), cancelable: true }))),
    };
    parent.postMessage(JSON.stringify(tries), '*');
  )JS";
  const std::string script = R"JS(
    if (location.pathname === '/index.html') {
      window.addEventListener('message', async (event) => {
        const page = {
          handlerInPageWorld: typeof (window.webkit && window.webkit.messageHandlers.vantorel),
          echo: await window.__VANTOREL__.invoke('echo', { text: 'still works' }),
        };
        await window.__VANTOREL__.invoke('report', { frame: JSON.parse(event.data), page });
      });
      window.addEventListener('load', () => {
        const frame = document.createElement('iframe');
        frame.sandbox = 'allow-scripts';
        frame.src = '/frame.html';
        document.body.appendChild(frame);
      });
    }
  )JS";
  App* app = nullptr;
  Json report;
  int forged = 0;
  Hooks hooks = watched(app);
  hooks.commands.push_back(main_thread("forged", [&](const Json&) -> Result<Json> {
    ++forged;
    return Json(nullptr);
  }));
  hooks.commands.push_back(main_thread("echo", [](const Json& args) -> Result<Json> { return args["text"]; }));
  hooks.commands.push_back(main_thread("report", [&](const Json& args) -> Result<Json> {
    report = args;
    // Room for anything forged to arrive before the run ends.
    g_timeout_add(
        500,
        [](gpointer app) {
          static_cast<App*>(app)->exit(0);
          return G_SOURCE_REMOVE;
        },
        app);
    return Json(nullptr);
  }));
  auto code = gtk::run(config(unique_id("frames"), script, frame_script), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  ASSERT_EQ(code.value(), 0) << "the page never reported";
  EXPECT_EQ(forged, 0);
  EXPECT_EQ(report["frame"]["ownHandler"], "TypeError") << report.dump();
  EXPECT_EQ(report["frame"]["parentBridge"], "SecurityError") << report.dump();
  EXPECT_EQ(report["frame"]["parentDocument"], "SecurityError") << report.dump();
  EXPECT_EQ(report["frame"]["ownDocument"], "true") << "nobody took the call: " << report.dump();
  EXPECT_EQ(report["page"]["handlerInPageWorld"], "undefined");
  EXPECT_EQ(report["page"]["echo"], "still works");
}

constexpr char kSecondLaunch[] = "VANTOREL_TEST_SECOND_LAUNCH";

// Run as the second launch: it must hand over to the first and return 0 without building anything.
[[maybe_unused]] const bool kRanAsSecondLaunch = [] {
  const char* id = std::getenv(kSecondLaunch);
  if (!id) return false;
  Hooks hooks;
  hooks.setup = [](App&) -> Result<void> { return Error{"the second launch built an application"}; };
  auto code = gtk::run(config(id, ""), std::move(hooks));
  std::_Exit(code.ok() ? code.value() : 2);
}();

TEST(ShellApp, SecondLaunchReopensTheFirst) {
  const std::string id = unique_id("reopen");
  int reopened = 0;
  int child_status = -1;
  Hooks hooks;
  hooks.setup = [&](App& a) -> Result<void> {
    gchar** environment = g_environ_setenv(g_get_environ(), kSecondLaunch, id.c_str(), TRUE);
    gchar* argv[] = {const_cast<gchar*>("/proc/self/exe"), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    const bool spawned =
        g_spawn_async(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error);
    g_strfreev(environment);
    if (!spawned) {
      std::string text = error->message;
      g_error_free(error);
      return Error{text};
    }
    g_child_watch_add(
        pid,
        [](GPid, gint status, gpointer out) {
          *static_cast<int*>(out) = g_spawn_check_wait_status(status, nullptr) ? 0 : status;
        },
        &child_status);
    return arm_deadline(a);
  };
  hooks.on_event = [&](App& a, RunEvent event) {
    if (event != RunEvent::Reopen) return;
    ++reopened;
    a.exit(0);
  };
  auto code = gtk::run(config(id, ""), std::move(hooks));
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(code.value(), 0);
  EXPECT_EQ(reopened, 1);
  // The child's exit may land after the loop ended; give it a moment to be collected.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (child_status == -1 && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(child_status, 0);
}

}  // namespace
}  // namespace vantorel::shell
