#pragma once

// Small images drawn in code: shapes tested point by point, and a renderer that supersamples a
// paint function into straight RGBA. Used for the icons the program carries instead of files.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorel::raster {

struct Vec {
  double x = 0;
  double y = 0;
};

inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline double length(Vec a) { return std::hypot(a.x, a.y); }

// Every point closer than `radius` to the segment a-b.
struct Capsule {
  Vec a;
  Vec b;
  double radius = 0;

  bool covers(Vec p) const {
    const Vec ab = b - a;
    const double t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
    const Vec off = p - Vec{a.x + ab.x * t, a.y + ab.y * t};
    return dot(off, off) <= radius * radius;
  }
};

inline bool in_rounded_rect(Vec p, double left, double top, double right, double bottom, double radius) {
  if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  const double dx = std::max({left + radius - p.x, 0.0, p.x - (right - radius)});
  const double dy = std::max({top + radius - p.y, 0.0, p.y - (bottom - radius)});
  return dx * dx + dy * dy <= radius * radius;
}

struct Colour {
  double r = 0, g = 0, b = 0, a = 0;  // 0-1, not premultiplied
};

// `paint` gives the colour at a point; each pixel averages samples x samples of them,
// premultiplied, so edges blend against transparency without dark fringes. Rows top to bottom.
template <class Paint>
std::vector<std::uint8_t> render_rgba(int width, int height, int samples, const Paint& paint) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < samples; ++j) {
        for (int i = 0; i < samples; ++i) {
          const Colour c = paint(Vec{x + (i + 0.5) / samples, y + (j + 0.5) / samples});
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      auto* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      auto channel = [&](double premultiplied) {
        return static_cast<std::uint8_t>(std::lround(a > 0 ? 255.0 * premultiplied / a : 0.0));
      };
      px[0] = channel(r);
      px[1] = channel(g);
      px[2] = channel(b);
      px[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (samples * samples)));
    }
  }
  return rgba;
}

}  // namespace vantorel::raster
