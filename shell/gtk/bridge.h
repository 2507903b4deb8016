#pragma once

// The native side of one web view's bridge: calls arrive through a script message handler with
// reply and are answered later from the main loop; events go out as arguments of a bridge
// function. Values cross only as JSON text. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

// A value as JSON text for a page; text that is not UTF-8 is replaced instead of throwing.
std::string json_text(const Json& value);

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  // Main thread. Settles the call; later calls, or calls after the bridge is gone, do nothing.
  using Done = std::function<void(Result<Json>)>;
  using CallHandler = std::function<void(const std::string& command, const Json& args, Done done)>;

  // Installs the page script and the message handler in `manager`, which belongs to one view.
  static std::shared_ptr<Bridge> create(WebKitUserContentManager* manager, CallHandler handler);
  ~Bridge();

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The view events are delivered to. A new page in it starts with no listeners.
  void attach(WebKitWebView* view);

  std::int64_t add_listener(std::string event);
  bool remove_listener(std::int64_t id);
  bool listens_to(const std::string& event) const;

  // Calls the page's listeners of `event` with the payload; does nothing if it has none.
  void deliver(const std::string& event, const std::string& payload_json);

  std::size_t pending_calls() const { return pending_.size(); }

 private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };

  Bridge(WebKitUserContentManager* manager, CallHandler handler);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  void settle(std::uint64_t call, Result<Json> result);

  WebKitUserContentManager* manager_;
  gulong message_signal_ = 0;
  WebKitWebView* view_ = nullptr;
  gulong load_signal_ = 0;
  CallHandler handler_;
  std::uint64_t next_call_ = 1;
  std::map<std::uint64_t, Pending> pending_;
  std::int64_t next_listener_ = 1;
  std::map<std::int64_t, std::string> listeners_;
};

}  // namespace vantorel::shell::gtk
