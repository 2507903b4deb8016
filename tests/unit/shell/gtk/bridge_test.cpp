// The bridge on a bare view, without a window's navigation guard, so that a page of another
// origin can reach it: only calls from the application's own origin reach the native side, and
// the pages find it under the names the configuration gives.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <utility>

#include "shell/gtk/web/app_scheme.h"
#include "shell/gtk/web/bridge.h"

namespace vantorel::shell::gtk {
namespace {

core::PageNames names(const std::string& scheme, const std::string& global) {
  AppConfig config;
  config.scheme = scheme;
  config.page_global = global;
  return core::page_names(config);
}

const core::PageNames kNames = names("vantorel", "__VANTOREL__");

// The page's title once it is one of `done`'s, after pumping the main loop; empty on a timeout.
std::string title_when(WebKitWebView* view, bool (*done)(const std::string&)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    const char* title = webkit_web_view_get_title(view);
    if (title && done(title)) return title;
  }
  return "";
}

TEST(Bridge, ACallFromAnotherOriginIsRefused) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string page = R"(<!doctype html><script>
    window.__VANTOREL__.invoke('anything', {}).then(
      (reply) => { document.title = 'ran: ' + reply; },
      (error) => { document.title = 'refused: ' + error; });
  </script>)";
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.test/", "refused: command anything refused: the page is not one of the application's"},
      {"vantorel://localhost/", "ran: done"},
  };
  for (const auto& [base, expected] : cases) {
    SCOPED_TRACE(base);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    int calls = 0;
    auto bridge = Bridge::create(
        manager,
        [&calls](const std::string&, const Json&, core::PageLink::Done done) {
          ++calls;
          done(payload_text(Json("done")));
        },
        std::make_shared<core::PayloadStore>(), kNames);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    g_object_ref_sink(view);
    bridge->attach(WEBKIT_WEB_VIEW(view));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), base);
    EXPECT_EQ(title_when(WEBKIT_WEB_VIEW(view),
                         [](const std::string& title) { return title.find(':') != std::string::npos; }),
              expected);
    EXPECT_EQ(calls, std::string(expected).starts_with("ran") ? 1 : 0);
    bridge.reset();
    g_object_unref(view);
    g_object_unref(manager);
  }
}

TEST(Bridge, ThePagesFindItUnderTheConfiguredNames) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string page = R"(<!doctype html><script>
    window.__ELSEWHERE__.invoke('anything', {}).then(
      (reply) => { document.title = typeof window.__VANTOREL__ + ' ' + reply; },
      (error) => { document.title = 'refused: ' + error; });
  </script>)";
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto bridge = Bridge::create(
      manager, [](const std::string&, const Json&, core::PageLink::Done done) { done(payload_text(Json("ran"))); },
      std::make_shared<core::PayloadStore>(), names("elsewhere", "__ELSEWHERE__"));
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_object_ref_sink(view);
  bridge->attach(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "elsewhere://localhost/");
  EXPECT_EQ(
      title_when(WEBKIT_WEB_VIEW(view), [](const std::string& title) { return title.find(' ') != std::string::npos; }),
      "undefined ran");
  bridge.reset();
  g_object_unref(view);
  g_object_unref(manager);
}

TEST(Bridge, NothingSentByReferenceStaysInTheStore) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string page = R"(<!doctype html><script>
    let got = 0;
    window.__VANTOREL__.listen('big', (payload) => { document.title = 'got ' + (++got) + ' of ' + payload.length; });
  </script>)";
  auto store = std::make_shared<core::PayloadStore>();
  std::unique_ptr<Bridge> bridge;
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  bridge = Bridge::create(
      manager,
      [&bridge](const std::string&, const Json& args, core::PageLink::Done done) {
        done(payload_text(bridge->link().add_listener(args["event"])));
      },
      store, kNames);
  // The application scheme serves the store.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  register_app_scheme(context, kNames.scheme, nullptr, store);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  g_object_ref_sink(view);
  bridge->attach(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "vantorel://localhost/");
  int loads = 0;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loads) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(loads);
                   }),
                   &loads);
  // Once the page has loaded `count` times and listens.
  const auto listening = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((loads < count || !bridge->link().listens_to("big")) && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
    }
    return bridge->link().listens_to("big");
  };
  ASSERT_TRUE(listening(1));
  const Json large = std::string(2 * core::PayloadStore::kByReference, 'x');

  // Delivered: the page fetched it, and the delivery's end forgets it.
  bridge->link().send("big", payload_text(large), {});
  EXPECT_EQ(title_when(WEBKIT_WEB_VIEW(view), [](const std::string& title) { return title.starts_with("got"); }),
            "got 1 of " + std::to_string(2 * core::PayloadStore::kByReference));
  EXPECT_EQ(store->size(), 0u);

  // The page is replaced with a delivery in flight: whatever it did not fetch is dropped.
  bridge->link().send("big", payload_text(large), {});
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "vantorel://localhost/");
  ASSERT_TRUE(listening(2));
  EXPECT_EQ(store->size(), 0u);

  bridge.reset();
  g_object_unref(view);
  g_object_unref(manager);
  g_object_unref(context);
}

}  // namespace
}  // namespace vantorel::shell::gtk
