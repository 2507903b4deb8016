#include "shell/gtk/matted_view.h"

#include <gtest/gtest.h>

#include <cstdint>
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
  // The expected alpha is 255 less the growth of a channel from black to white: red 0x00 to 0x7F
  // leaves 0x80. In the last case the growths 0x80, 0xC0 and 0xFF leave 0x7F, 0x3F and 0x00, and
  // the greatest is kept. The colour is the one over black, which is already multiplied by alpha.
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
    // Starts as a value no case expects, so a pixel left unwritten cannot pass as a clear one.
    std::uint32_t out = 0xDEADBEEF;
    MattedView::combine(&c.over_black, &c.over_white, &out, 1);
    EXPECT_EQ(out, c.expected) << c.what << std::hex << ": got " << out;
  }
}

TEST(MattedView, ARowMayBeCombinedInPlace) {
  std::vector<std::uint32_t> row = {0xFF000080, 0xFF000000, 0xFFFFFFFF};
  const std::vector<std::uint32_t> white = {0xFF7F7FFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // The row over black is also the output, so each pixel has to be read before it is overwritten.
  MattedView::combine(row.data(), white.data(), row.data(), static_cast<int>(row.size()));
  EXPECT_EQ(row, (std::vector<std::uint32_t>{0x80000080, 0x00000000, 0xFFFFFFFF}));
}

}  // namespace
}  // namespace vantorel::shell::gtk
