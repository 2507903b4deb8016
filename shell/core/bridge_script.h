#pragma once

// The page side of the bridge, injected at document start into every page's top frame, in two
// parts. The page's part, in the page's own script world, gives the pages their API. The relay,
// in a script world of the bridge's own that page scripts cannot reach, alone may post to the
// native side, and stamps each call with the origin of the frame it runs in; frames other than
// the top one get neither part. The two parts meet through DOM events on the document, whose
// details are JSON texts. Both are compiled in from their own files, bridge.js and bridge_relay.js,
// each a function of the names it uses.

#include <string>
#include <string_view>

#include "shell/core/page_names.h"

namespace vantorel::shell::core {

// Defines the read-only global `window.<global>`:
//   invoke(cmd, args = {}) → Promise of the command's JSON value; rejects with the error text.
//   listen(event, handler) → Promise of a listener id; handler(payload, {event, id}).
//   unlisten(id) → Promise.
// Native code delivers events by calling `<global>.__dispatch({0: {event, payload}, ...})`,
// each payload JSON text, or in place of a large one `ref`, the payload store's token to fetch it
// by; the events keyed by their order. The call settles once every listener has had its event.
extern const std::string_view kBridgeScript;

// Posts each call to the script message handler as the JSON text {"origin": the frame's origin,
// "message": the call's JSON text {"cmd", "args"}} and hands the reply back to the page's part:
// JSON text, or an object whose `ref` is the payload store's token for a large one.
extern const std::string_view kBridgeRelayScript;

// The two parts as they are installed: each applied to the names.
std::string page_script(const PageNames& names);
std::string relay_script(const PageNames& names);

}  // namespace vantorel::shell::core
