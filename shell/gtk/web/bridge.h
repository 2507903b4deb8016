#pragma once

// WebKit's side of one view's page link: the page scripts as user scripts, calls through a script
// message handler with reply in the bridge's own script world, events as arguments of a call of
// the page's dispatch function, and a new page on each committed load. What is delivered and
// answered, and when, is the page link's. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/core/page_link.h"
#include "shell/core/page_names.h"
#include "shell/core/payload_store.h"

namespace vantorel::shell::gtk {

class Bridge final : private core::PageTransport {
 public:
  // Installs the page scripts and the message handler in `manager`, which belongs to one view,
  // under the application's `names`. `payloads` is the store the application scheme serves.
  static std::unique_ptr<Bridge> create(WebKitUserContentManager* manager, core::PageLink::CallHandler handler,
                                        std::shared_ptr<core::PayloadStore> payloads, const core::PageNames& names);
  ~Bridge() override;

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The view events are delivered to. A new page in it starts with no listeners.
  void attach(WebKitWebView* view);

  core::PageLink& link() { return *link_; }

 private:
  Bridge(WebKitUserContentManager* manager, core::PageLink::CallHandler handler,
         std::shared_ptr<core::PayloadStore> payloads, const core::PageNames& names);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer delivered);

  // core::PageTransport
  bool has_page() const override { return view_ != nullptr; }
  void deliver(const std::vector<core::PageEvent>& events, std::function<void()> delivered) override;

  const std::string handler_;
  const std::string world_;
  const std::string dispatch_;  // the body of the call that hands the page its events
  WebKitUserContentManager* manager_;
  gulong message_signal_ = 0;
  WebKitWebView* view_ = nullptr;
  gulong load_signal_ = 0;
  std::shared_ptr<core::PageLink> link_;
};

}  // namespace vantorel::shell::gtk
