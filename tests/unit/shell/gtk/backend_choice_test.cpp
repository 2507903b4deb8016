#include "shell/gtk/app/backend_choice.h"

#include <gtest/gtest.h>

namespace vantorel::shell::gtk {
namespace {

struct Case {
  const char* name;
  DisplayOffer offer;
  Backend backend;
  bool layer_shell;
  bool overlay;  // a click-through overlay can be drawn
  bool note;     // a set GDK_BACKEND is not the one taken, and the user is told
};

DisplayOffer session(std::optional<std::string> forced, bool wayland, bool layer_shell, bool x11) {
  DisplayOffer offer;
  offer.forced = std::move(forced);
  if (wayland) offer.wayland_display = "wayland-1";
  offer.wayland_opens = wayland;
  offer.layer_shell = layer_shell;
  if (x11) offer.x11_display = ":0";
  offer.x11_opens = x11;
  return offer;
}

TEST(BackendChoiceTest, TakesTheBackendWhoseWindowsCanDoTheirJob) {
  const Case cases[] = {
      {"X11 session", session({}, false, false, true), Backend::X11, false, true, false},
      {"wlroots with XWayland: native", session({}, true, true, true), Backend::Wayland, true, true, false},
      {"wlroots without XWayland", session({}, true, true, false), Backend::Wayland, true, true, false},
      {"mutter with XWayland: XWayland, whose input shape mutter honours", session({}, true, false, true), Backend::X11,
       false, true, false},
      {"mutter without XWayland: plain Wayland, no overlay", session({}, true, false, false), Backend::Wayland, false,
       false, false},
      {"forced wayland on an X11 session", session("wayland", false, false, true), Backend::X11, false, true, true},
      {"forced wayland on wlroots", session("wayland", true, true, true), Backend::Wayland, true, true, false},
      {"forced wayland on mutter: XWayland instead", session("wayland", true, false, true), Backend::X11, false, true,
       true},
      {"forced wayland on mutter without XWayland", session("wayland", true, false, false), Backend::Wayland, false,
       false, false},
      {"forced x11 on wlroots: taken, overlay refused", session("x11", true, true, true), Backend::X11, false, false,
       false},
      {"forced x11 without XWayland", session("x11", true, true, false), Backend::Wayland, true, true, true},
      {"a list naming x11 after another", session("broadway,x11", false, false, true), Backend::X11, false, true,
       false},
      {"a backend vantorel cannot use", session("broadway", true, true, true), Backend::Wayland, true, true, true},
      {"any backend", session("*", true, true, true), Backend::Wayland, true, true, false},
  };
  for (const Case& c : cases) {
    auto choice = choose_backend(c.offer);
    ASSERT_TRUE(choice) << c.name << ": " << choice.error();
    EXPECT_EQ(choice.value().backend, c.backend) << c.name;
    EXPECT_EQ(choice.value().layer_shell, c.layer_shell) << c.name;
    EXPECT_EQ(choice.value().overlay_refusal.empty(), c.overlay) << c.name << ": " << choice.value().overlay_refusal;
    EXPECT_EQ(!choice.value().note.empty(), c.note) << c.name << ": " << choice.value().note;
  }
}

TEST(BackendChoiceTest, TheOverlayChangesItsShapeEachFrameOnlyWhereTheCompositorForgetsItsInputShape) {
  struct Reshape {
    const char* name;
    DisplayOffer offer;
    std::optional<std::string> shell;
    bool reshape;
  };
  const Reshape cases[] = {
      {"GNOME 43 through XWayland", session({}, true, false, true), "43.9", true},
      {"GNOME 44 before the fix", session({}, true, false, true), "44.1", true},
      {"a GNOME 44 pre-release", session({}, true, false, true), "44.rc", true},
      {"GNOME 44.2, which keeps the input shape", session({}, true, false, true), "44.2", false},
      {"GNOME 48", session({}, true, false, true), "48.4", false},
      {"a later pre-release", session({}, true, false, true), "49.alpha", false},
      {"a version that cannot be read", session({}, true, false, true), "unknown", true},
      {"no shell answered", session({}, true, false, true), std::nullopt, true},
      {"an X11 session", session({}, false, false, true), "43.9", false},
      {"natively on wlroots", session({}, true, true, true), std::nullopt, false},
      {"XWayland on wlroots, where the overlay is refused", session("x11", true, true, true), std::nullopt, false},
      {"plain Wayland on mutter without XWayland", session({}, true, false, false), "43.9", false},
  };
  for (Reshape c : cases) {
    c.offer.gnome_shell_version = c.shell;
    auto choice = choose_backend(c.offer);
    ASSERT_TRUE(choice) << c.name << ": " << choice.error();
    EXPECT_EQ(choice.value().reshape_overlay_each_frame, c.reshape) << c.name;
  }
}

TEST(BackendChoiceTest, AForcedBackendThatIsNotTakenSaysWhy) {
  auto x11 = choose_backend(session("x11", true, true, false));
  ASSERT_TRUE(x11);
  EXPECT_EQ(x11.value().note, "GDK_BACKEND=x11 is not usable: DISPLAY is not set; using wayland");
  auto mutter = choose_backend(session("wayland", true, false, true));
  ASSERT_TRUE(mutter);
  EXPECT_EQ(
      mutter.value().note,
      "GDK_BACKEND=wayland is not used: this compositor offers no layer-shell, which this program's windows need; "
      "using x11");
}

TEST(BackendChoiceTest, WithoutAnyDisplayTheErrorSaysWhatIsMissing) {
  struct Missing {
    DisplayOffer offer;
    const char* error;
  };
  DisplayOffer both_set;
  both_set.wayland_display = "wayland-0";
  both_set.x11_display = ":9";
  DisplayOffer only_x11_set;
  only_x11_set.x11_display = ":9";
  const Missing cases[] = {
      {DisplayOffer{}, "no display: neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {both_set, "no display: neither WAYLAND_DISPLAY (wayland-0) nor DISPLAY (:9) can be opened"},
      {only_x11_set, "no display: WAYLAND_DISPLAY is not set and DISPLAY (:9) cannot be opened"},
  };
  for (const Missing& c : cases) {
    auto choice = choose_backend(c.offer);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.error(), c.error);
  }
  both_set.forced = "wayland";
  EXPECT_FALSE(choose_backend(both_set)) << "a forced backend does not make a display appear";
}

}  // namespace
}  // namespace vantorel::shell::gtk
