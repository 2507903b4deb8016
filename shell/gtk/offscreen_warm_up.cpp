#include "shell/gtk/offscreen_warm_up.h"

namespace vantorel::shell::gtk {

namespace {

// Far beyond any monitor: the window is mapped, so the view renders, yet nothing of it is seen.
constexpr int kOffscreen = -30000;
// The view's first draw comes with the map itself; the second brings the web process's first frame.
constexpr int kDrawsForAFrame = 2;
// A view that never delivers a frame is not kept mapped for longer than this.
constexpr guint kDeadlineMs = 5000;

}  // namespace

OffscreenWarmUp::~OffscreenWarmUp() { finish(); }

void OffscreenWarmUp::start(GtkWindow* window, WebKitWebView* view) {
  if (done_ || window_ || gtk_widget_get_visible(GTK_WIDGET(window))) return;
  done_ = true;
  window_ = window;
  view_ = view;
  draws_ = 0;
  gtk_window_get_position(window, &x_, &y_);
  gtk_window_move(window, kOffscreen, kOffscreen);
  draw_signal_ = g_signal_connect_after(view, "draw", G_CALLBACK(&OffscreenWarmUp::on_view_drawn), this);
  deadline_ = g_timeout_add(kDeadlineMs, &OffscreenWarmUp::on_deadline, this);
  gtk_widget_show(GTK_WIDGET(window));
}

void OffscreenWarmUp::finish() {
  if (!window_) return;
  GtkWindow* window = window_;
  window_ = nullptr;
  if (deadline_) g_source_remove(deadline_);
  if (idle_) g_source_remove(idle_);
  deadline_ = idle_ = 0;
  g_signal_handler_disconnect(view_, draw_signal_);
  view_ = nullptr;
  gtk_widget_hide(GTK_WIDGET(window));
  gtk_window_move(window, x_, y_);
}

gboolean OffscreenWarmUp::on_view_drawn(GtkWidget*, cairo_t*, gpointer self) {
  auto* warm_up = static_cast<OffscreenWarmUp*>(self);
  // Hidden from inside the draw would cut this frame short; the next turn of the loop is soon enough.
  if (++warm_up->draws_ == kDrawsForAFrame) {
    warm_up->idle_ = g_idle_add(+[](gpointer self) {
      auto* warm_up = static_cast<OffscreenWarmUp*>(self);
      warm_up->idle_ = 0;
      warm_up->finish();
      return G_SOURCE_REMOVE;
    }, warm_up);
  }
  return FALSE;
}

gboolean OffscreenWarmUp::on_deadline(gpointer self) {
  auto* warm_up = static_cast<OffscreenWarmUp*>(self);
  warm_up->deadline_ = 0;
  warm_up->finish();
  return G_SOURCE_REMOVE;
}

}  // namespace vantorel::shell::gtk
