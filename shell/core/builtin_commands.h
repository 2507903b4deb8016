#pragma once

// The layer's own commands that pages may call, named "<group>:<op>". Whether a page may call one
// is the configuration's grant decision; this table says what each one does. Only what the pages
// and the bridge script call is here: every other built-in name is refused. Main thread.

#include <span>
#include <string_view>

#include "shell/core/page_link.h"
#include "shell/shell.h"

namespace vantorel::shell::core {

// `caller` is the link of the page that called.
using Builtin = Result<Json> (*)(PageLink& caller, std::string_view name, const Json& args);

// The command of this name, or null when the layer has none.
Builtin find_builtin(std::string_view name);

// The names of every built-in command the layer has.
std::span<const std::string_view> builtin_names();

// Whether `name` is of the built-ins' form, "<group>:<op>", which the application's own commands
// never have.
bool is_builtin_name(std::string_view name);

}  // namespace vantorel::shell::core
