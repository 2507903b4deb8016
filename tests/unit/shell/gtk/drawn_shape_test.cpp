#include "shell/gtk/window/matte/drawn_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::shell::gtk {
namespace {

// A premultiplied ARGB picture, `scale` device pixels per logical one, each logical pixel given
// by one letter: '#' opaque, '+' half covered, '.' faint, ' ' clear.
struct Picture {
  Picture(const std::vector<std::string>& rows, int scale) : width(static_cast<int>(rows[0].size())), scale(scale) {
    stride = width * scale * 4;
    pixels.assign(static_cast<std::size_t>(stride) * rows.size() * scale, 0);
    for (std::size_t y = 0; y < rows.size() * scale; ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(pixels.data() + y * stride);
      for (int x = 0; x < width * scale; ++x) {
        const char c = rows[y / scale][x / scale];
        line[x] = c == '#' ? 0xFF102030 : c == '+' ? 0x80081018 : c == '.' ? 0x20000000 : 0;
      }
    }
  }
  std::vector<unsigned char> pixels;
  int width;
  int scale;
  int stride = 0;
};

using Box = std::array<int, 4>;  // x, y, width, height

std::vector<Box> rectangles(const cairo_region_t* region) {
  std::vector<Box> result;
  for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    result.push_back({r.x, r.y, r.width, r.height});
  }
  return result;
}

TEST(DrawnShape, CoversWhatIsMostlyOpaqueAtAnyScale) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    DrawnShape shape;
    const Picture picture({" ## .", "+  # "}, scale);
    shape.update(10, 20, picture.width, 2, picture.pixels.data(), picture.stride, scale);
    EXPECT_EQ(rectangles(shape.region()), (std::vector<Box>{{11, 20, 2, 1}, {10, 21, 1, 1}, {13, 21, 1, 1}}));
  }
}

TEST(DrawnShape, ARedrawnRectangleReplacesOnlyItsOwnPart) {
  DrawnShape shape;
  const Picture hand({"##", "##"}, 1);
  shape.update(0, 0, 2, 2, hand.pixels.data(), hand.stride, 1);
  shape.update(50, 50, 2, 2, hand.pixels.data(), hand.stride, 1);
  // The hand has moved away from the first place: that rectangle is redrawn clear.
  const Picture clear({"  ", "  "}, 1);
  shape.update(0, 0, 2, 2, clear.pixels.data(), clear.stride, 1);
  EXPECT_EQ(rectangles(shape.region()), (std::vector<Box>{{50, 50, 2, 2}}));
}

}  // namespace
}  // namespace vantorel::shell::gtk
