#pragma once

// A window's page that has stayed hidden for a while gives back the script garbage it left, and its
// process what it holds for a page being used: the engine would keep both for as long as the page
// stays quiet. The web process does it when asked (shell/gtk/web/process/page_memory_extension.cpp);
// where that part is not loaded, the ask is ignored.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantorel::shell::gtk {

class HiddenPageMemory {
 public:
  // How long a window stays hidden before its page is asked: long enough that a hand shown again
  // after a pause, or a panel opened again, does not pay for a collection each time.
  static constexpr guint kQuietSeconds = 10;

  // Main thread. Follows `window`, which shows the page of `view`.
  HiddenPageMemory(GtkWidget* window, WebKitWebView* view);
  ~HiddenPageMemory();
  HiddenPageMemory(const HiddenPageMemory&) = delete;
  HiddenPageMemory& operator=(const HiddenPageMemory&) = delete;

 private:
  static void on_hidden(GtkWidget*, gpointer self);
  static void on_shown(GtkWidget*, gpointer self);
  static void on_destroyed(GtkWidget*, gpointer self);
  static gboolean on_quiet(gpointer self);
  void cancel();

  GtkWidget* window_;  // cleared when the window goes, and with it the view
  WebKitWebView* view_;
  guint timer_ = 0;
};

}  // namespace vantorel::shell::gtk
