// The high-contrast hint in a real view as GTK's theme changes: the class on a shown page, and
// on a page loaded later before its own scripts run.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "shell/gtk/web/contrast_hint.h"

namespace vantorel::shell::gtk {
namespace {

// The page records in its title whether the class was there when its own script ran, and a
// title change later says whether it is there now.
constexpr char kPage[] = R"(<!doctype html><script>
  const has = () => document.documentElement.classList.contains('contrast-more');
  document.title = 'start ' + has();
  new MutationObserver(() => { document.title = 'now ' + has(); })
    .observe(document.documentElement, { attributes: true });
</script>)";

std::string title_becomes(WebKitWebView* view, const std::string& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string title;
  while (std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    const char* now = webkit_web_view_get_title(view);
    title = now ? now : "";
    if (title == wanted) break;
  }
  return title;
}

void set_theme(const char* name) { g_object_set(gtk_settings_get_default(), "gtk-theme-name", name, nullptr); }

TEST(ContrastHint, FollowsGtksThemeInShownAndLaterPages) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  set_theme("Adwaita");
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_object_ref_sink(view);
  auto* web_view = WEBKIT_WEB_VIEW(view);
  {
    ContrastHint hint(web_view, manager, gtk_settings_get_default());
    webkit_web_view_load_html(web_view, kPage, "https://page.test/");
    EXPECT_EQ(title_becomes(web_view, "start false"), "start false");

    set_theme("HighContrast");
    EXPECT_EQ(title_becomes(web_view, "now true"), "now true") << "a shown page follows at once";
    webkit_web_view_load_html(web_view, kPage, "https://page.test/");
    EXPECT_EQ(title_becomes(web_view, "start true"), "start true") << "before the page's own scripts";

    set_theme("Adwaita");
    EXPECT_EQ(title_becomes(web_view, "now false"), "now false");
    webkit_web_view_load_html(web_view, kPage, "https://page.test/");
    EXPECT_EQ(title_becomes(web_view, "start false"), "start false");
  }
  g_object_unref(view);
  g_object_unref(manager);
}

TEST(ContrastHint, KnowsGtksHighContrastThemes) {
  for (const char* name : {"HighContrast", "HighContrastInverse"}) EXPECT_TRUE(is_high_contrast_theme(name)) << name;
  for (const char* name : {"Adwaita", "Adwaita-dark", "", "highcontrast"})
    EXPECT_FALSE(is_high_contrast_theme(name)) << name;
  EXPECT_FALSE(is_high_contrast_theme(nullptr));
}

}  // namespace
}  // namespace vantorel::shell::gtk
