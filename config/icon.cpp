// The logo in miniature: a yellow raised hand with white motion marks on a black rounded square.
// Drawn from a few shapes with 4×4 supersampling instead of shipping another image file.

#include "config/icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel::config {

namespace {

struct Point {
  double x;
  double y;
};

struct Capsule {
  Point a;
  Point b;
  double radius;
};

bool in_rounded_rect(Point p, double left, double top, double right, double bottom, double radius) {
  double cx = std::clamp(p.x, left + radius, right - radius);
  double cy = std::clamp(p.y, top + radius, bottom - radius);
  if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  return std::hypot(p.x - cx, p.y - cy) <= radius;
}

bool in_capsule(Point p, const Capsule& c) {
  double dx = c.b.x - c.a.x;
  double dy = c.b.y - c.a.y;
  double t = std::clamp(((p.x - c.a.x) * dx + (p.y - c.a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (c.a.x + t * dx), p.y - (c.a.y + t * dy)) <= c.radius;
}

constexpr std::array<Capsule, 5> kHandParts = {{
    {{10.6, 9.0}, {10.6, 17.0}, 1.4},   // little finger
    {{13.9, 6.6}, {13.9, 17.0}, 1.4},
    {{17.2, 6.0}, {17.2, 17.0}, 1.4},
    {{20.5, 7.6}, {20.5, 17.0}, 1.4},   // index finger
    {{23.0, 20.0}, {26.0, 14.2}, 1.7},   // thumb
}};

constexpr std::array<Capsule, 2> kMotionMarks = {{
    {{5.0, 7.6}, {6.6, 5.2}, 0.8},
    {{4.6, 11.6}, {7.2, 10.6}, 0.8},
}};

enum class Paint { Clear, Black, Yellow, White };

Paint paint_at(Point p) {
  if (!in_rounded_rect(p, 0, 0, kIconSize, kIconSize, 7)) return Paint::Clear;
  if (in_rounded_rect(p, 9.0, 15.0, 22.2, 27.0, 4.0)) return Paint::Yellow;  // palm
  for (const auto& part : kHandParts) {
    if (in_capsule(p, part)) return Paint::Yellow;
  }
  for (const auto& mark : kMotionMarks) {
    if (in_capsule(p, mark)) return Paint::White;
  }
  return Paint::Black;
}

}  // namespace

std::vector<std::uint8_t> default_icon_rgba() {
  constexpr int kSamples = 4;
  std::vector<std::uint8_t> rgba(kIconSize * kIconSize * 4);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      // Colour sums weighted by coverage, so edges blend towards the shape they border.
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Point p{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples};
          switch (paint_at(p)) {
            case Paint::Clear: continue;
            case Paint::Black: break;
            case Paint::Yellow: r += 0xfc; g += 0xea; b += 0x2b; break;
            case Paint::White: r += 0xff; g += 0xff; b += 0xff; break;
          }
          covered += 1;
        }
      }
      auto* pixel = &rgba[(y * kIconSize + x) * 4];
      if (covered == 0) continue;
      pixel[0] = static_cast<std::uint8_t>(std::lround(r / covered));
      pixel[1] = static_cast<std::uint8_t>(std::lround(g / covered));
      pixel[2] = static_cast<std::uint8_t>(std::lround(b / covered));
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
    }
  }
  return rgba;
}

}  // namespace vantorel::config
