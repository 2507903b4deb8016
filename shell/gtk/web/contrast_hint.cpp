#include "shell/gtk/web/contrast_hint.h"

#include <string_view>

namespace vantorel::shell::gtk {

namespace {

constexpr char kHint[] = "document.documentElement.classList.add('contrast-more');";
// Taken back from a shown page unless the engine itself reports the request.
constexpr char kUnhint[] =
    "document.documentElement.classList.toggle('contrast-more', matchMedia('(prefers-contrast: more)').matches);";

}  // namespace

bool is_high_contrast_theme(const char* theme_name) {
  // GTK's own two, and desktops' variants named after them.
  return theme_name != nullptr && std::string_view(theme_name).starts_with("HighContrast");
}

ContrastHint::ContrastHint(WebKitWebView* view, WebKitUserContentManager* manager, GtkSettings* settings)
    : view_(view),
      manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      settings_(settings ? GTK_SETTINGS(g_object_ref(settings)) : nullptr),
      script_(webkit_user_script_new(kHint, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)) {
  if (view_) g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  if (!settings_) return;
  theme_handler_ =
      g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(&ContrastHint::on_theme_changed), this);
  follow();
}

ContrastHint::~ContrastHint() {
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  if (settings_) {
    g_signal_handler_disconnect(settings_, theme_handler_);
    g_object_unref(settings_);
  }
  webkit_user_script_unref(script_);
  g_object_unref(manager_);
}

void ContrastHint::on_theme_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<ContrastHint*>(self)->follow();
}

void ContrastHint::follow() {
  gchar* theme = nullptr;
  g_object_get(settings_, "gtk-theme-name", &theme, nullptr);
  const bool high_contrast = is_high_contrast_theme(theme);
  g_free(theme);
  if (high_contrast == hinted_) return;
  hinted_ = high_contrast;
  if (high_contrast) {
    webkit_user_content_manager_add_script(manager_, script_);
  } else {
    webkit_user_content_manager_remove_script(manager_, script_);
  }
  // A page that has not loaded yet gets the hint from the script; nothing to change in it now.
  if (view_ && webkit_web_view_get_uri(view_)) {
    webkit_web_view_evaluate_javascript(view_, high_contrast ? kHint : kUnhint, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
}

}  // namespace vantorel::shell::gtk
