// The bridge on a bare view, without a window's navigation guard, so that a page of another
// origin can reach it: only calls from the application's own origin reach the native side.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "shell/gtk/bridge.h"

namespace vantorel::shell::gtk {
namespace {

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
    auto bridge = Bridge::create(manager, [&calls](const std::string&, const Json&, Bridge::Done done) {
      ++calls;
      done(payload_text(Json("done")));
    });
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    g_object_ref_sink(view);
    bridge->attach(WEBKIT_WEB_VIEW(view));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), base);
    EXPECT_EQ(title_when(WEBKIT_WEB_VIEW(view), [](const std::string& title) { return title.find(':') != std::string::npos; }),
              expected);
    EXPECT_EQ(calls, std::string(expected).starts_with("ran") ? 1 : 0);
    bridge.reset();
    g_object_unref(view);
    g_object_unref(manager);
  }
}

}  // namespace
}  // namespace vantorel::shell::gtk
