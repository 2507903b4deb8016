#include "shell/linux/time_locale.h"

#include <string_view>

namespace vantorel::shell::linux_os {
namespace {

bool all_of(std::string_view text, bool (*accept)(char)) {
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string time_locale_tag(const char* lc_all, const char* lc_time, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lc_all, lc_time, lang}) {
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return {};
  // language[_territory][.codeset][@modifier]
  std::string_view name(chosen);
  name = name.substr(0, name.find_first_of(".@"));
  const std::string_view language = name.substr(0, name.find('_'));
  if (language.size() < 2 || language.size() > 3 || !all_of(language, lower)) return {};
  if (language.size() == name.size()) return std::string(language);
  const std::string_view region = name.substr(language.size() + 1);
  const bool letters = region.size() == 2 && all_of(region, upper);
  const bool numbers = region.size() == 3 && all_of(region, digit);
  if (!letters && !numbers) return {};
  return std::string(language) + "-" + std::string(region);
}

}  // namespace vantorel::shell::linux_os
