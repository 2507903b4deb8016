#pragma once

// Tells a view's pages that the desktop asks for high contrast where the engine does not: with
// GTK's HighContrast themes the engine does not report `prefers-contrast: more`, so while such a
// theme is GTK's, each page's root element gets the class `contrast-more` before any of its
// scripts run, and a page already shown gets it, or loses it, as the theme changes.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantorel::shell::gtk {

// Whether this GTK theme name is one of the high-contrast themes.
bool is_high_contrast_theme(const char* theme_name);

class ContrastHint {
 public:
  // Main thread. Follows `settings`' theme for the pages of `view`, loaded with `manager`.
  ContrastHint(WebKitWebView* view, WebKitUserContentManager* manager, GtkSettings* settings);
  ~ContrastHint();
  ContrastHint(const ContrastHint&) = delete;
  ContrastHint& operator=(const ContrastHint&) = delete;

 private:
  static void on_theme_changed(GObject*, GParamSpec*, gpointer self);
  void follow();

  WebKitWebView* view_;  // weak: cleared when the view goes
  WebKitUserContentManager* manager_;
  GtkSettings* settings_;
  WebKitUserScript* script_;
  gulong theme_handler_ = 0;
  bool hinted_ = false;
};

}  // namespace vantorel::shell::gtk
