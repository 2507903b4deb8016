#include "shell/gtk/window/matte/content_drawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::shell::gtk {
namespace {

TEST(ContentDrawing, ByTheEnginesStoreUnlessForced) {
  struct Case {
    const char* forced;
    unsigned major;
    unsigned minor;
    ContentDrawing expected;
    bool error;
  };
  const std::vector<Case> cases = {
      {nullptr, 2, 50, ContentDrawing::Tapped, false},  {nullptr, 2, 51, ContentDrawing::Tapped, false},
      {nullptr, 2, 46, ContentDrawing::Tapped, false},  {nullptr, 2, 45, ContentDrawing::Matted, false},
      {nullptr, 2, 52, ContentDrawing::Plain, false},   {nullptr, 2, 53, ContentDrawing::Matted, false},
      {nullptr, 2, 54, ContentDrawing::Matted, false},  {nullptr, 2, 60, ContentDrawing::Matted, false},
      {nullptr, 3, 0, ContentDrawing::Matted, false},   {nullptr, 1, 99, ContentDrawing::Matted, false},
      {"plain", 2, 54, ContentDrawing::Plain, false},
      {"", 2, 50, ContentDrawing::Tapped, false},       {"plain", 2, 50, ContentDrawing::Plain, false},
      {"tapped", 2, 54, ContentDrawing::Tapped, false},
      {"matted", 2, 52, ContentDrawing::Matted, false}, {"Plain", 2, 50, ContentDrawing::Tapped, true},
      {"bogus", 2, 52, ContentDrawing::Plain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.forced ? c.forced : "(unset)") << " " << c.major << "." << c.minor);
    const ContentDrawingChoice choice = choose_content_drawing(c.forced, c.major, c.minor);
    EXPECT_EQ(choice.drawing, c.expected);
    EXPECT_EQ(choice.error.has_value(), c.error);
    if (c.error) {
      EXPECT_NE(choice.error->find(c.forced), std::string::npos) << *choice.error;
    }
  }
}

}  // namespace
}  // namespace vantorel::shell::gtk
