// A view stays on the application's own pages: whatever asks it to go elsewhere is refused.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "shell/gtk/web/navigation_guard.h"

namespace vantorel::shell::gtk {
namespace {

constexpr char kOrigin[] = "vantorel://localhost";

TEST(NavigationGuard, OnlyTheApplicationsOwnOriginIsAnAppAddress) {
  const std::pair<const char*, bool> cases[] = {
      {"vantorel://localhost/index.html", true},
      {"vantorel://localhost/", true},
      {"vantorel://localhost", false},
      {"vantorel://localhost.example/index.html", false},
      {"vantorel://localhost@example/index.html", false},
      {"vantorel://localhost:80/index.html", false},
      {"https://localhost/index.html", false},
      {"data:text/html,vantorel://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_app_address(uri, kOrigin), expected) << uri;
}

TEST(NavigationGuard, RefusesNavigationsAwayAndEveryNewWindow) {
  constexpr auto kNavigation = WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  constexpr auto kNewWindow = WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  constexpr auto kResponse = WEBKIT_POLICY_DECISION_TYPE_RESPONSE;
  const std::tuple<WebKitPolicyDecisionType, const char*, bool> cases[] = {
      {kNavigation, "vantorel://localhost/index.html", false},
      {kNavigation, "data:text/html,<p>elsewhere</p>", true},
      {kNavigation, "https://example.com/", true},
      {kNavigation, "about:blank", true},
      {kNavigation, nullptr, true},
      {kNewWindow, "vantorel://localhost/index.html", true},
      {kNewWindow, "https://example.com/", true},
      {kResponse, "vantorel://localhost/index.html", false},
  };
  for (const auto& [type, uri, refused] : cases)
    EXPECT_EQ(refuses(type, uri, kOrigin), refused) << type << " " << (uri ? uri : "(none)");
}

}  // namespace
}  // namespace vantorel::shell::gtk
