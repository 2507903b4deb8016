#pragma once

// The built-in commands that the pages may call, by group. The same list holds for both windows.

#include <span>
#include <string_view>

namespace vantorel::config {

struct GrantGroup {
  std::string_view name;
  std::span<const std::string_view> commands;
};

std::span<const GrantGroup> grant_groups();

}  // namespace vantorel::config
