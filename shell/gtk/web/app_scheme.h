#pragma once

// The application scheme: every page and asset, all on the one origin <scheme>://localhost, is
// answered by the configuration's asset handler, which decides status, content type and headers
// (the policy header among them); under the payload store's path, the scheme hands out the store's
// texts.

#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/core/payload_store.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

void register_app_scheme(WebKitWebContext* context, const std::string& scheme,
                         std::function<SchemeResponse(const std::string& path)> serve,
                         std::shared_ptr<core::PayloadStore> payloads);

}  // namespace vantorel::shell::gtk
