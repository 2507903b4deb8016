// The built-in commands the layer has are exactly those the pages reach: each one is called by a
// page or by the bridge script the pages use, and every other name granted to the pages is refused.

#include "shell/core/builtin_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "config/grants.h"
#include "shell/core/bridge_script.h"
#include "tests/unit/config/web_files.h"

namespace vantorel::shell::core {
namespace {

// The built-in names a script passes to invoke(...) as a literal.
std::set<std::string> invoked_builtins(const std::string& script) {
  static const std::regex kCall(R"(invoke\(\s*['"]([a-z_]+:[a-z_]+)['"])");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), kCall); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

std::set<std::string> used_by_pages() {
  std::set<std::string> used = invoked_builtins(std::string(kBridgeScript));
  for (const char* page : {"app.js", "pointer.js"}) {
    const std::string script = config::testing::web_file(page);
    EXPECT_FALSE(script.empty()) << page;
    used.merge(invoked_builtins(script));
  }
  return used;
}

TEST(BuiltinCommands, EachOneIsUsedByAPageAndEveryOtherGrantedNameIsRefused) {
  const std::set<std::string> used = used_by_pages();
  EXPECT_EQ(used, (std::set<std::string>{"event:listen", "event:unlisten"})) << "the pages call other built-ins now";
  for (std::string_view name : builtin_names()) {
    EXPECT_TRUE(used.contains(std::string(name))) << name << " is offered but no page calls it";
    EXPECT_NE(find_builtin(name), nullptr) << name;
    EXPECT_TRUE(is_builtin_name(name)) << name;
  }
  std::size_t granted = 0;
  for (const auto& group : config::grant_groups()) {
    for (std::string_view name : group.commands) {
      ++granted;
      EXPECT_TRUE(is_builtin_name(name)) << name;
      if (!used.contains(std::string(name))) {
        EXPECT_EQ(find_builtin(name), nullptr) << name << " is not refused";
      }
    }
  }
  EXPECT_GT(granted, builtin_names().size());
}

TEST(BuiltinCommands, TheirFormTellsThemApartFromTheApplicationsOwnCommands) {
  for (std::string_view name : {"event:emit", "event:emit_to", "webview:toggle_devtools", "window:show", "x:"}) {
    EXPECT_TRUE(is_builtin_name(name)) << name;
    EXPECT_EQ(find_builtin(name), nullptr) << name;
  }
  for (std::string_view name : {"status", "stop_all", "vord_call", "pair", "login_item", "quit", ""}) {
    EXPECT_FALSE(is_builtin_name(name)) << name;
  }
}

}  // namespace
}  // namespace vantorel::shell::core
