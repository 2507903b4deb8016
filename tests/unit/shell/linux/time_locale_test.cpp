#include "shell/linux/time_locale.h"

#include <gtest/gtest.h>

namespace vantorel::shell::linux_os {
namespace {

TEST(TimeLocaleTest, TakesTheLocaleSetForTimesAsATag) {
  struct Case {
    const char* name;
    const char* lc_all;
    const char* lc_time;
    const char* lang;
    const char* tag;
  };
  const Case cases[] = {
      {"LANG alone", nullptr, nullptr, "en_US.UTF-8", "en-US"},
      {"LC_TIME over LANG", nullptr, "en_GB.UTF-8", "en_US.UTF-8", "en-GB"},
      {"LC_ALL over both", "de_DE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "de-DE"},
      {"an empty value counts as unset", "", "", "fr_FR.UTF-8", "fr-FR"},
      {"a modifier is dropped", nullptr, "sr_RS@latin", nullptr, "sr-RS"},
      {"codeset and modifier", nullptr, "ca_ES.UTF-8@valencia", nullptr, "ca-ES"},
      {"a language without a region", nullptr, "de", nullptr, "de"},
      {"a three-letter language", nullptr, "ast_ES.UTF-8", nullptr, "ast-ES"},
      {"a numeric region", nullptr, "es_419.UTF-8", nullptr, "es-419"},
      {"the C locale keeps the default", nullptr, "C.UTF-8", "en_GB.UTF-8", ""},
      {"POSIX keeps the default", "POSIX", nullptr, nullptr, ""},
      {"nothing set", nullptr, nullptr, nullptr, ""},
      {"a path is not a locale", nullptr, "/usr/share/locale/x", nullptr, ""},
      {"a malformed region", nullptr, "en_gb", nullptr, ""},
      {"an upper-case language", nullptr, "EN_GB", nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_locale_tag(c.lc_all, c.lc_time, c.lang), c.tag) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::shell::linux_os
