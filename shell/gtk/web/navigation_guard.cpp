#include "shell/gtk/web/navigation_guard.h"

#include <string>

namespace vantorel::shell::gtk {

namespace {

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer origin) {
  const char* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  }
  if (!refuses(type, uri, *static_cast<const std::string*>(origin))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

bool is_app_address(std::string_view uri, std::string_view origin) {
  // The slash closes the host, so that a longer host or user information cannot pass.
  return uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/');
}

bool refuses(WebKitPolicyDecisionType type, const char* uri, std::string_view origin) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return !uri || !is_app_address(uri, origin);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return true;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      break;
  }
  return false;
}

void confine_to_app(WebKitWebView* view, const std::string& origin) {
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(&decide), new std::string(origin),
      [](gpointer origin, GClosure*) { delete static_cast<std::string*>(origin); }, GConnectFlags{});
}

}  // namespace vantorel::shell::gtk
