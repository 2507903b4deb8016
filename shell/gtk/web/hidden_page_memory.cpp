#include "shell/gtk/web/hidden_page_memory.h"

#include "shell/gtk/web/page_memory_message.h"

namespace vantorel::shell::gtk {

HiddenPageMemory::HiddenPageMemory(GtkWidget* window, WebKitWebView* view) : window_(window), view_(view) {
  g_signal_connect(window_, "hide", G_CALLBACK(on_hidden), this);
  g_signal_connect(window_, "show", G_CALLBACK(on_shown), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
}

HiddenPageMemory::~HiddenPageMemory() {
  cancel();
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void HiddenPageMemory::on_destroyed(GtkWidget*, gpointer self) {
  auto* memory = static_cast<HiddenPageMemory*>(self);
  memory->cancel();
  g_signal_handlers_disconnect_by_data(memory->window_, memory);
  memory->window_ = nullptr;
}

void HiddenPageMemory::cancel() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void HiddenPageMemory::on_hidden(GtkWidget*, gpointer self) {
  auto* memory = static_cast<HiddenPageMemory*>(self);
  memory->cancel();
  memory->timer_ = g_timeout_add_seconds(kQuietSeconds, on_quiet, memory);
}

void HiddenPageMemory::on_shown(GtkWidget*, gpointer self) { static_cast<HiddenPageMemory*>(self)->cancel(); }

gboolean HiddenPageMemory::on_quiet(gpointer self) {
  auto* memory = static_cast<HiddenPageMemory*>(self);
  memory->timer_ = 0;
  webkit_web_view_send_message_to_page(memory->view_, webkit_user_message_new(kReleasePageMemory, nullptr), nullptr,
                                       nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace vantorel::shell::gtk
