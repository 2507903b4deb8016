#pragma once

// The application scheme: every page and asset is answered by the configuration's asset handler,
// which decides status, content type and headers (the policy header among them); under the
// payload store's path, the scheme hands out the store's texts.

#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/core/payload_store.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

inline constexpr char kAppScheme[] = "vantorel";
// Every asset lives on this one origin.
inline constexpr char kAppOrigin[] = "vantorel://localhost";

void register_app_scheme(WebKitWebContext* context, std::function<SchemeResponse(const std::string& path)> serve,
                         std::shared_ptr<core::PayloadStore> payloads);

}  // namespace vantorel::shell::gtk
