#include "shell/gtk/window/card_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace vantorel::shell::gtk {
namespace {

TEST(CardFrame, BlurSpreadsAPointLikeAGaussianAndKeepsItsWeight) {
  for (const double sigma : {1.5, 6.0, 12.0}) {
    SCOPED_TRACE(sigma);
    const int size = 161;
    std::vector<float> plane(size * size, 0.0f);
    plane[80 * size + 80] = 1.0f;
    CardFrame::blur(plane.data(), size, size, sigma);
    EXPECT_NEAR(std::accumulate(plane.begin(), plane.end(), 0.0), 1.0, 1e-4);
    double variance = 0;
    for (int x = 0; x < size; ++x) variance += plane[80 * size + x] * (x - 80) * (x - 80);
    variance /= std::accumulate(plane.begin() + 80 * size, plane.begin() + 81 * size, 0.0);
    EXPECT_NEAR(std::sqrt(variance), sigma, sigma * 0.2);
    // Round, not square: the same weight at the same distance along a row and a column.
    EXPECT_NEAR(plane[80 * size + 86], plane[86 * size + 80], 1e-6);
  }
}

// The panel's window: 380 x 540 with room of 10 px above, 16 at the sides and 22 below.
constexpr FramedCard kCard{.top = 10, .side = 16, .bottom = 22, .radius = 12};
constexpr int kWidth = 412;
constexpr int kHeight = 572;

struct Shadow {
  explicit Shadow(int scale) : scale(scale), surface(CardFrame::shadow(kWidth, kHeight, kCard, scale)) {}
  ~Shadow() { cairo_surface_destroy(surface); }
  // The alpha at the logical pixel (x, y).
  int alpha(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * scale * stride + x * scale * 4);
    return static_cast<int>(pixel >> 24);
  }
  int scale;
  cairo_surface_t* surface;
};

TEST(CardFrame, TheShadowFallsAroundTheCardAndFadesWithinTheRoom) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const Shadow shadow(scale);
    ASSERT_EQ(cairo_image_surface_get_width(shadow.surface), kWidth * scale);
    ASSERT_EQ(cairo_image_surface_get_height(shadow.surface), kHeight * scale);
    const int left = kCard.side, right = kWidth - kCard.side - 1;
    const int top = kCard.top, bottom = kHeight - kCard.bottom - 1;
    const int middle_x = kWidth / 2, middle_y = kHeight / 2;

    // Black only: every pixel is premultiplied black of some alpha.
    const unsigned char* data = cairo_image_surface_get_data(shadow.surface);
    for (int i = 0; i < kWidth * scale; i += 7) {
      EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(
                    data + (bottom + 4) * scale * cairo_image_surface_get_stride(shadow.surface) + i * 4) &
                    0xFFFFFF,
                0u);
    }
    // Nothing under the card, even near its rounded corners.
    for (const auto& [x, y] :
         {std::pair{middle_x, middle_y}, {left + 8, top + 8}, {right - 8, bottom - 8}, {left, middle_y}}) {
      EXPECT_EQ(shadow.alpha(x, y), 0) << x << "," << y;
    }
    // Outside the rounding of a bottom corner the shadow shows; at the top ones barely.
    EXPECT_GT(shadow.alpha(left, bottom), 20);
    EXPECT_LT(shadow.alpha(left, top), shadow.alpha(left, bottom) / 2);
    // Darkest below the card, lighter at its sides, lightest above; fading outwards to nothing.
    const auto below = [&](int d) { return shadow.alpha(middle_x, bottom + d); };
    const auto beside = [&](int d) { return shadow.alpha(right + d, middle_y); };
    EXPECT_GT(below(3), beside(3));
    EXPECT_GT(beside(3), shadow.alpha(middle_x, top - 3));
    EXPECT_GT(beside(3), 15);
    EXPECT_GT(below(3), below(10));
    EXPECT_GT(below(10), below(kCard.bottom));
    EXPECT_LE(below(kCard.bottom), 3);
    EXPECT_LE(beside(kCard.side), 3);
    // The window's corners are clear, and the left side mirrors the right (device pixels: at
    // scale 2 the mirror of a logical pixel's first one is its neighbour's second).
    EXPECT_EQ(shadow.alpha(0, 0), 0);
    EXPECT_EQ(shadow.alpha(kWidth - 1, kHeight - 1), 0);
    if (scale == 1) {
      for (int d = 1; d < kCard.side; ++d) EXPECT_EQ(shadow.alpha(left - d, middle_y), beside(d)) << d;
    }
  }
}

TEST(CardFrame, TheShadowLooksAlikeAtEveryScale) {
  const Shadow one(1);
  const Shadow two(2);
  for (const auto& [x, y] : {std::pair{206, 553}, {398, 286}, {16, 549}, {200, 6}, {3, 300}}) {
    EXPECT_LE(std::abs(one.alpha(x, y) - two.alpha(x, y)), 8) << x << "," << y;
  }
}

}  // namespace
}  // namespace vantorel::shell::gtk
