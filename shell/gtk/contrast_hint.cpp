#include "shell/gtk/contrast_hint.h"

#include <string_view>

namespace vantorel::shell::gtk {

namespace {

constexpr char kHint[] = "document.documentElement.classList.add('contrast-more');";

}  // namespace

bool is_high_contrast_theme(const char* theme_name) {
  // GTK's own two, and desktops' variants named after them.
  return theme_name != nullptr && std::string_view(theme_name).starts_with("HighContrast");
}

void hint_high_contrast(WebKitUserContentManager* manager, GtkSettings* settings) {
  if (!settings) return;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-theme-name", &theme, nullptr);
  const bool high_contrast = is_high_contrast_theme(theme);
  g_free(theme);
  if (!high_contrast) return;
  WebKitUserScript* script =
      webkit_user_script_new(kHint, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace vantorel::shell::gtk
