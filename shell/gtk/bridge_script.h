#pragma once

// The page side of the bridge, injected at document start into every page's top frame.

#include <string_view>

namespace vantorel::shell::gtk {

// Name of the script message handler the bridge posts its calls to.
inline constexpr std::string_view kBridgeHandlerName = "vantorel";

// Defines the read-only global `window.__VANTOREL__`:
//   invoke(cmd, args = {}) → Promise of the command's JSON value; rejects with the error text.
//   listen(event, handler) → Promise of a listener id; handler(payload, {event, id}).
//   unlisten(id) → Promise.
// Native code delivers events by calling `__VANTOREL__.__dispatch({0: {event, payload}, ...})`,
// each payload JSON text, the events keyed by their order.
extern const std::string_view kBridgeScript;

}  // namespace vantorel::shell::gtk
