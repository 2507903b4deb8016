#include "shell/gtk/tray/bar_tint.h"

#include <gtest/gtest.h>

namespace vantorel::shell::gtk {
namespace {

TEST(BarTintTest, TemplateImagesAreTintedForTheBarTheyAreOn) {
  struct Case {
    BarHints hints;
    bool dark;
  } cases[] = {
      {{"GNOME", "default", false, "Adwaita"}, true},  // the top bar is dark under any theme
      {{"ubuntu:GNOME", "", false, "Yaru"}, true},
      {{"MATE", "", false, "Menta"}, false},  // a light panel by default
      {{"KDE", "", false, "Breeze"}, false},
      {{"LXQt", "", false, ""}, false},
      {{"KDE", "", false, "Breeze-Dark"}, true},
      {{"MATE", "prefer-dark", false, "Menta"}, true},
      {{"MATE", "", true, "Menta"}, true},
      {{"MATE", "", false, "Adwaita:dark"}, true},
      {{"XFCE", "", false, "Adwaita"}, true},
      {{"sway", "", false, "Adwaita"}, true},
      {{"", "", false, ""}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bar_is_dark(c.hints), c.dark) << c.hints.desktop << " " << c.hints.theme_name;
  }
}

}  // namespace
}  // namespace vantorel::shell::gtk
