#pragma once

// The part of a window that its drawing covers, kept up to date from each redrawn rectangle. On a
// screen without a compositor a window's transparent pixels show as black; cut to this shape, a
// transparent window shows only what it draws.

#include <cairo.h>

#include <cstdint>

namespace vantorel::shell::gtk {

class DrawnShape {
 public:
  // Pixels at least this opaque belong to the shape; fainter ones (soft shadows) would show black.
  static constexpr std::uint32_t kMinAlpha = 128;

  DrawnShape();
  ~DrawnShape();
  DrawnShape(const DrawnShape&) = delete;
  DrawnShape& operator=(const DrawnShape&) = delete;

  // Takes in the redrawn rectangle (`x`, `y`, `width`, `height`, logical) from its pixels:
  // premultiplied ARGB at `scale` device pixels per logical one, `stride` bytes per row.
  void update(int x, int y, int width, int height, const unsigned char* pixels, int stride, int scale);

  // Window coordinates, logical. Owned by this object.
  const cairo_region_t* region() const { return region_; }

 private:
  cairo_region_t* region_;
};

}  // namespace vantorel::shell::gtk
