#include "shell/core/command_args.h"

#include <string>

namespace vantorel::shell::core {

namespace {

std::string prefix(std::string_view command) { return "command " + std::string(command) + ": "; }

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Bool:
      return "a boolean";
    case ArgType::Any:
      break;
  }
  return "a value";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Bool:
      return value.is_boolean();
    case ArgType::Any:
      break;
  }
  return true;
}

}  // namespace

Result<void> check_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& args) {
  if (!args.is_null() && !args.is_object()) {
    return Error{prefix(command) + "arguments must be an object"};
  }
  for (const ArgSpec& spec : specs) {
    const auto found = args.is_object() ? args.find(spec.name) : args.end();
    const bool absent = !args.is_object() || found == args.end() || found->is_null();
    if (absent) {
      if (spec.required) return Error{prefix(command) + "missing required argument `" + spec.name + "`"};
      continue;
    }
    if (!has_type(*found, spec.type)) {
      return Error{prefix(command) + "argument `" + spec.name + "` must be " + std::string(type_name(spec.type))};
    }
  }
  return {};
}

Result<double> number_arg(std::string_view command, const Json& args, std::string_view name) {
  const std::string key(name);
  if (!args.is_object() || !args.contains(key) || args[key].is_null()) {
    return Error{prefix(command) + "missing required argument `" + key + "`"};
  }
  if (!args[key].is_number()) return Error{prefix(command) + "argument `" + key + "` must be a number"};
  return args[key].get<double>();
}

}  // namespace vantorel::shell::core
