#pragma once

// The default window icon, drawn when first asked for.

#include <cstdint>
#include <vector>

namespace vantorel::config {

inline constexpr int kIconSize = 32;

// kIconSize * kIconSize pixels of straight RGBA, rows top to bottom.
std::vector<std::uint8_t> default_icon_rgba();

}  // namespace vantorel::config
