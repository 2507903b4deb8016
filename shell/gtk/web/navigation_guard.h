#pragma once

// Keeps a view on the application's own pages, all on its one origin: a page can neither leave them
// nor open a window.

#include <string_view>

#include <webkit2/webkit2.h>

namespace vantorel::shell::gtk {

// Whether the address is a page or asset of the application's origin, `origin`.
bool is_app_address(std::string_view uri, std::string_view origin);

// Whether a policy decision of this type for this address is refused: a navigation away from the
// application's origin, and every new window.
bool refuses(WebKitPolicyDecisionType type, const char* uri, std::string_view origin);

// Refuses every navigation, in any frame, to an address outside the application's origin, and
// every request for a new window.
void confine_to_app(WebKitWebView* view, const std::string& origin);

}  // namespace vantorel::shell::gtk
