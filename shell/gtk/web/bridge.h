#pragma once

// The native side of one web view's bridge: calls arrive through a script message handler with
// reply, in the bridge's own script world, and are answered later from the main loop; a call
// stamped with any origin but the application's is refused. Events go out as arguments of a
// bridge function, one delivery in flight at a time. Values cross only as JSON text; a large one
// goes by reference to the payload store, from which the page fetches it. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/core/event_line.h"
#include "shell/core/payload_store.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// A command's result as the page receives it: JSON text, or the error.
Result<PayloadText> reply_text(const Result<Json>& result);

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  // Main thread. Settles the call; later calls, or calls after the bridge is gone, do nothing.
  using Done = std::function<void(Result<PayloadText>)>;
  using CallHandler = std::function<void(const std::string& command, const Json& args, Done done)>;

  // Installs the page script and the message handler in `manager`, which belongs to one view.
  // `payloads` is the store the application scheme serves.
  static std::shared_ptr<Bridge> create(WebKitUserContentManager* manager, CallHandler handler,
                                        std::shared_ptr<core::PayloadStore> payloads);
  ~Bridge();

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The view events are delivered to. A new page in it starts with no listeners.
  void attach(WebKitWebView* view);

  // The page's listeners. The first listener of an event is given the event's retained payload.
  std::int64_t add_listener(std::string event);
  bool remove_listener(std::int64_t id);
  bool listens_to(const std::string& event) const;

  // Keeps the payload if it is retained, and delivers it if the page listens for the event.
  void send(const std::string& event, PayloadText payload, EventOptions options);

  // Whether the view's window is on screen. While it is not, an event that both merges and is
  // retained (a state of which only the newest counts) is only kept: a hidden page does no work
  // for it. Call with true before the window is shown, so the newest of each such event reaches
  // the page ahead of its becoming visible and its first frame is up to date.
  void set_shown(bool shown);

  std::size_t pending_calls() const { return pending_.size(); }

 private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };

  Bridge(WebKitUserContentManager* manager, CallHandler handler, std::shared_ptr<core::PayloadStore> payloads);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer delivery);
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  void settle(std::uint64_t call, Result<PayloadText> result);
  void flush();
  // The store's token for a large text, kept until the page takes it or goes away.
  std::string by_reference(PayloadText text);
  void drop_references();

  WebKitUserContentManager* manager_;
  gulong message_signal_ = 0;
  WebKitWebView* view_ = nullptr;
  gulong load_signal_ = 0;
  CallHandler handler_;
  std::uint64_t next_call_ = 1;
  std::map<std::uint64_t, Pending> pending_;
  std::int64_t next_listener_ = 1;
  std::map<std::int64_t, std::string> listeners_;
  core::EventLine line_;
  std::map<std::string, PayloadText> retained_;
  bool shown_ = true;
  std::set<std::string> held_;  // listened-to events kept back while the window is not shown
  std::shared_ptr<core::PayloadStore> payloads_;
  std::set<std::string> references_;
};

}  // namespace vantorel::shell::gtk
