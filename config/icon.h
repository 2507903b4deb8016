#pragma once

// The application's icon, drawn when first asked for: the default window icon, and the installed
// icons of every size.

#include <cstdint>
#include <vector>

namespace vantorel::config {

inline constexpr int kIconSize = 32;

// kIconSize * kIconSize pixels of straight RGBA, rows top to bottom.
std::vector<std::uint8_t> default_icon_rgba();

// The same drawing at `size` × `size` pixels.
std::vector<std::uint8_t> app_icon_rgba(int size);

}  // namespace vantorel::config
