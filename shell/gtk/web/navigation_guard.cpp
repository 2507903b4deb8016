#include "shell/gtk/web/navigation_guard.h"

#include <string>

#include "shell/gtk/web/app_scheme.h"

namespace vantorel::shell::gtk {

namespace {

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  const char* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  }
  if (!refuses(type, uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

bool is_app_address(std::string_view uri) {
  // The slash closes the host, so that a longer host or user information cannot pass.
  static const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

bool refuses(WebKitPolicyDecisionType type, const char* uri) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return !uri || !is_app_address(uri);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return true;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      break;
  }
  return false;
}

void confine_to_app(WebKitWebView* view) { g_signal_connect(view, "decide-policy", G_CALLBACK(&decide), nullptr); }

}  // namespace vantorel::shell::gtk
