// The logo in miniature: a yellow raised hand with white motion marks on a black rounded square.
// Drawn from a few shapes with 4×4 supersampling instead of shipping another image file.

#include "config/icon.h"

#include <array>

#include "base/raster.h"

namespace vantorel::config {

namespace {

using raster::Capsule;
using raster::Colour;
using raster::in_rounded_rect;
using raster::Vec;

constexpr std::array<Capsule, 5> kHandParts = {{
    {{10.6, 9.0}, {10.6, 17.0}, 1.4},  // little finger
    {{13.9, 6.6}, {13.9, 17.0}, 1.4},
    {{17.2, 6.0}, {17.2, 17.0}, 1.4},
    {{20.5, 7.6}, {20.5, 17.0}, 1.4},   // index finger
    {{23.0, 20.0}, {26.0, 14.2}, 1.7},  // thumb
}};

constexpr std::array<Capsule, 2> kMotionMarks = {{
    {{5.0, 7.6}, {6.6, 5.2}, 0.8},
    {{4.6, 11.6}, {7.2, 10.6}, 0.8},
}};

constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kYellow{0xfc / 255.0, 0xea / 255.0, 0x2b / 255.0, 1};
constexpr Colour kWhite{1, 1, 1, 1};

Colour paint_at(Vec p) {
  if (!in_rounded_rect(p, 0, 0, kIconSize, kIconSize, 7)) return Colour{};
  if (in_rounded_rect(p, 9.0, 15.0, 22.2, 27.0, 4.0)) return kYellow;  // palm
  for (const auto& part : kHandParts) {
    if (part.covers(p)) return kYellow;
  }
  for (const auto& mark : kMotionMarks) {
    if (mark.covers(p)) return kWhite;
  }
  return kBlack;
}

}  // namespace

std::vector<std::uint8_t> app_icon_rgba(int size) {
  const double scale = static_cast<double>(kIconSize) / size;
  return raster::render_rgba(size, size, 4, [scale](Vec p) { return paint_at(Vec{p.x * scale, p.y * scale}); });
}

std::vector<std::uint8_t> default_icon_rgba() { return app_icon_rgba(kIconSize); }

}  // namespace vantorel::config
