#include "shell/gtk/tray/click_gate.h"

#include <utility>

namespace vantorel::shell::gtk {

ClickGate::~ClickGate() {
  if (timer_) g_source_remove(timer_);
}

void ClickGate::offer(std::function<void()> click) {
  if (timer_) {
    waiting_ = std::move(click);
    return;
  }
  const gint64 spacing_us = std::chrono::duration_cast<std::chrono::microseconds>(spacing_).count();
  const gint64 since = g_get_monotonic_time() - last_run_;
  if (last_run_ == 0 || since >= spacing_us) return run(std::move(click));
  waiting_ = std::move(click);
  const auto wait_ms = static_cast<guint>((spacing_us - since + 999) / 1000);
  timer_ = g_timeout_add(wait_ms, &ClickGate::on_due, this);
}

gboolean ClickGate::on_due(gpointer self) {
  auto* gate = static_cast<ClickGate*>(self);
  gate->timer_ = 0;
  gate->run(std::exchange(gate->waiting_, nullptr));
  return G_SOURCE_REMOVE;
}

void ClickGate::run(std::function<void()> click) {
  last_run_ = g_get_monotonic_time();
  if (click) click();
}

}  // namespace vantorel::shell::gtk
