// The bridge's page scripts as installed name only what the configuration names: another
// application's scheme and global leave nothing of this one's in them.

#include "shell/core/bridge_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace vantorel::shell::core {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(BridgeScript, EachPartIsGivenTheConfiguredNamesAndNamesNoOther) {
  AppConfig config;
  config.scheme = "elsewhere";
  config.page_global = "__ELSEWHERE__";
  const PageNames names = page_names(config);
  for (const std::string& script : {page_script(names), relay_script(names)}) {
    EXPECT_EQ(lower(script).find("vantorel"), std::string::npos) << script;
    for (const char* name :
         {"\"__ELSEWHERE__\"", "\"elsewhere\"", "\"elsewhere-bridge-call\"", "\"elsewhere-bridge-reply\""}) {
      EXPECT_NE(script.find(name), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace vantorel::shell::core
