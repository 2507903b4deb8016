#pragma once

// Checks a page's arguments against a command's declared arguments before the command runs.

#include <string_view>

#include "shell/shell.h"

namespace vantorel::shell::core {

// Arguments must be an object (null counts as empty). Each required argument must be present and
// not null; each present, non-null argument must have its declared type.
Result<void> check_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& args);

// A numeric argument of a built-in command, which ArgType cannot express.
Result<double> number_arg(std::string_view command, const Json& args, std::string_view name);

}  // namespace vantorel::shell::core
