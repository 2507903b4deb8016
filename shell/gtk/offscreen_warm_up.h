#pragma once

// Renders a hidden window's page once where nobody sees it, so that the first real showing does not
// pay for the view's first frame (the compositing set-up of an accelerated view takes seconds on a
// machine without a GPU). The window is mapped far off screen and taken away again as soon as its
// view has drawn a frame from the web process, or after a few seconds at most. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantorel::shell::gtk {

class OffscreenWarmUp {
 public:
  OffscreenWarmUp() = default;
  ~OffscreenWarmUp();
  OffscreenWarmUp(const OffscreenWarmUp&) = delete;
  OffscreenWarmUp& operator=(const OffscreenWarmUp&) = delete;

  // Starts unless the window is on screen already or a warm-up has run.
  void start(GtkWindow* window, WebKitWebView* view);
  // Ends a running warm-up at once: the window is hidden and back where it was placed.
  void finish();
  bool running() const { return window_ != nullptr; }

 private:
  static gboolean on_view_drawn(GtkWidget*, cairo_t*, gpointer self);
  static gboolean on_deadline(gpointer self);

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool done_ = false;
  int x_ = 0;
  int y_ = 0;
  int draws_ = 0;
  gulong draw_signal_ = 0;
  guint deadline_ = 0;
  guint idle_ = 0;
};

}  // namespace vantorel::shell::gtk
