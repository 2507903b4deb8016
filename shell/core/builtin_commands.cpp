#include "shell/core/builtin_commands.h"

#include <array>
#include <cstddef>
#include <utility>

#include "shell/core/command_args.h"

namespace vantorel::shell::core {

namespace {

Result<Json> listen(PageLink& caller, std::string_view name, const Json& args) {
  return check_args(name, {{"event", ArgType::String, true}}, args).transform([&] {
    return Json(caller.add_listener(args["event"].get<std::string>()));
  });
}

Result<Json> unlisten(PageLink& caller, std::string_view name, const Json& args) {
  return number_arg(name, args, "id").transform([&](double id) {
    // Every listener's id is at least 1 and fits 64 bits; a number past that, which would not
    // convert, is no listener's.
    if (id >= 1 && id < 0x1p63) caller.remove_listener(static_cast<std::int64_t>(id));
    return Json(nullptr);
  });
}

// Events go one way, from the native side to the pages: no page may send one, so none can pass
// for the native side's status or pointer records.
constexpr std::pair<std::string_view, Builtin> kBuiltins[] = {
    {"event:listen", listen},
    {"event:unlisten", unlisten},
};

constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kBuiltins)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kBuiltins[i].first;
  return names;
}();

}  // namespace

Builtin find_builtin(std::string_view name) {
  for (const auto& [builtin_name, builtin] : kBuiltins) {
    if (builtin_name == name) return builtin;
  }
  return nullptr;
}

std::span<const std::string_view> builtin_names() { return kNames; }

bool is_builtin_name(std::string_view name) { return name.find(':') != std::string_view::npos; }

}  // namespace vantorel::shell::core
