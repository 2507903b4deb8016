#include "shell/gtk/window/matte/drawn_shape.h"

namespace vantorel::shell::gtk {

DrawnShape::DrawnShape() : region_(cairo_region_create()) {}

DrawnShape::~DrawnShape() { cairo_region_destroy(region_); }

void DrawnShape::update(int x, int y, int width, int height, const unsigned char* pixels, int stride, int scale) {
  const cairo_rectangle_int_t redrawn{x, y, width, height};
  cairo_region_subtract_rectangle(region_, &redrawn);
  // One device pixel per logical one: the top-left of each.
  for (int row = 0; row < height; ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<long>(row) * scale * stride);
    int run = -1;
    for (int column = 0; column <= width; ++column) {
      const bool covered = column < width && (line[column * scale] >> 24) >= kMinAlpha;
      if (covered && run < 0) run = column;
      if (!covered && run >= 0) {
        const cairo_rectangle_int_t span{x + run, y + row, column - run, 1};
        cairo_region_union_rectangle(region_, &span);
        run = -1;
      }
    }
  }
}

}  // namespace vantorel::shell::gtk
