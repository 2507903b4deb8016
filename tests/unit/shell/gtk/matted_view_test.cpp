#include "shell/gtk/window/matte/matted_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace vantorel::shell::gtk {
namespace {

TEST(MattedView, EachPixelIsWorkedOutFromItsTwoBackdrops) {
  struct Case {
    const char* what;
    std::uint32_t over_black;
    std::uint32_t over_white;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"opaque colour", 0xFFFCEA2B, 0xFFFCEA2B, 0xFFFCEA2B},
      {"nothing drawn there", 0xFF000000, 0xFFFFFFFF, 0x00000000},
      {"half-transparent blue", 0xFF000080, 0xFF7F7FFF, 0x80000080},
      {"a shadow: 35 % black", 0xFF000000, 0xFFA6A6A6, 0x59000000},
      {"the page not drawn yet", 0x00000000, 0x00000000, 0x00000000},
      {"drawn over black only", 0xFF3D8BFF, 0x00000000, 0x00000000},
      // Rounding may leave white darker than black: fully opaque, never a colour above its alpha.
      {"white below black", 0xFF101010, 0xFF0F0F0F, 0xFF101010},
      // Subpixel text covers each channel apart: the most covered one decides.
      {"channels covered apart", 0xFF402000, 0xFFC0E0FF, 0x7F402000},
  };
  for (const Case& c : cases) {
    std::uint32_t out = 0xDEADBEEF;
    MattedView::combine(&c.over_black, &c.over_white, &out, 1);
    EXPECT_EQ(out, c.expected) << c.what << std::hex << ": got " << out;
  }
}

TEST(MattedView, ARowMayBeCombinedInPlace) {
  std::vector<std::uint32_t> row = {0xFF000080, 0xFF000000, 0xFFFFFFFF};
  const std::vector<std::uint32_t> white = {0xFF7F7FFF, 0xFFFFFFFF, 0xFFFFFFFF};
  MattedView::combine(row.data(), white.data(), row.data(), static_cast<int>(row.size()));
  EXPECT_EQ(row, (std::vector<std::uint32_t>{0x80000080, 0x00000000, 0xFFFFFFFF}));
}

using Rect = std::tuple<int, int, int, int>;  // x, y, width, height

std::vector<Rect> rects_of(cairo_region_t* region) {
  std::vector<Rect> found;
  for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(region, i, &part);
    found.emplace_back(part.x, part.y, part.width, part.height);
  }
  cairo_region_destroy(region);
  std::sort(found.begin(), found.end());
  return found;
}

constexpr int B = MattedView::kBand;

TEST(MattedView, AChangeInTheViewIsRedrawnWhereItsBandShowsInTheWindow) {
  struct Case {
    const char* what;
    std::vector<Rect> changed;
    std::vector<Rect> expected;
  };
  // A window of 2.5 bands: the view has three bands over black (0, 2, 4) and three over white.
  const int height = 5 * B / 2;
  const std::vector<Case> cases = {
      {"the first band over black", {{10, 10, 20, 20}}, {{10, 10, 20, 20}}},
      {"the first band over white", {{10, B + 10, 20, 20}}, {{10, 10, 20, 20}}},
      {"the second band over black", {{10, 2 * B + 10, 20, 20}}, {{10, B + 10, 20, 20}}},
      {"the second band over white", {{10, 3 * B + 10, 20, 20}}, {{10, B + 10, 20, 20}}},
      {"across a band over black and its twin over white, too short to hold both drawings of a row: "
       "the band's last rows and first rows",
       {{10, B - 10, 20, 20}},
       {{10, 0, 20, 10}, {10, B - 10, 20, 10}}},
      {"the box around a change over black and its twin over white: only the rows both show",
       {{10, 50, 20, B + 40}},
       {{10, 50, 20, 40}}},
      {"the box around a change across two bands of the window, each drawn twice: only its rows",
       {{10, B - 10, 20, 2 * B + 20}},
       {{10, B - 10, 20, 20}}},
      {"across two bands of the window", {{0, 2 * B - 10, 10, 20}}, {{0, B - 10, 10, 20}}},
      {"the last band, past the window's bottom: clipped",
       {{0, 4 * B + B / 2 - 10, 10, 20}},
       {{0, 2 * B + B / 2 - 10, 10, 10}}},
      {"two places far apart", {{0, 0, 10, 10}, {50, 4 * B, 10, 10}}, {{0, 0, 10, 10}, {50, 2 * B, 10, 10}}},
      {"the whole view: the whole window", {{0, 0, 100, 6 * B}}, {{0, 0, 100, height}}},
  };
  for (const Case& c : cases) {
    cairo_region_t* changed = cairo_region_create();
    for (const auto& [x, y, width, h] : c.changed) {
      const cairo_rectangle_int_t r{x, y, width, h};
      cairo_region_union_rectangle(changed, &r);
    }
    EXPECT_EQ(rects_of(MattedView::window_rows(changed, 100, height)), c.expected) << c.what;
    cairo_region_destroy(changed);
  }
}

// The parts to draw of a 100 × 100 window, for a draw clipped to `redrawn`.
std::vector<Rect> parts_for(const std::vector<Rect>& redrawn) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 200);
  cairo_t* cr = cairo_create(surface);
  for (const auto& [x, y, width, height] : redrawn) cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  auto found = rects_of(MattedView::parts_to_draw(cr, 100, 100));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return found;
}

TEST(MattedView, DrawsEachRedrawnPlaceOfTheWindowApartUnlessTheyAreMany) {
  struct Case {
    const char* what;
    std::vector<Rect> redrawn;
    std::vector<Rect> expected;
  };
  std::vector<Rect> row_of_nine;
  for (int i = 0; i < 9; ++i) row_of_nine.emplace_back(11 * i, 5, 5, 5);
  const std::vector<Case> cases = {
      {"one place", {{10, 10, 20, 20}}, {{10, 10, 20, 20}}},
      {"two places far apart: not all between", {{0, 0, 10, 10}, {80, 80, 10, 10}}, {{0, 0, 10, 10}, {80, 80, 10, 10}}},
      {"past the window's bottom: clipped", {{0, 90, 10, 20}}, {{0, 90, 10, 10}}},
      {"many small places: their bounding box", row_of_nine, {{0, 5, 93, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parts_for(c.redrawn), c.expected) << c.what;
}

}  // namespace
}  // namespace vantorel::shell::gtk
