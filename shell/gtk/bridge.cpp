#include "shell/gtk/bridge.h"

#include <string_view>

#include "shell/gtk/bridge_script.h"

namespace vantorel::shell::gtk {

namespace {

const std::string kHandlerName(kBridgeHandlerName);
const std::string kMessageSignal = "script-message-with-reply-received::" + kHandlerName;

}  // namespace

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::shared_ptr<Bridge> Bridge::create(WebKitUserContentManager* manager, CallHandler handler) {
  return std::shared_ptr<Bridge>(new Bridge(manager, std::move(handler)));
}

Bridge::Bridge(WebKitUserContentManager* manager, CallHandler handler)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))), handler_(std::move(handler)) {
  const std::string source(kBridgeScript);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
  message_signal_ = g_signal_connect(manager_, kMessageSignal.c_str(), G_CALLBACK(&Bridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kHandlerName.c_str(),
                                                                          nullptr);
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(manager_, message_signal_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, kHandlerName.c_str());
  g_object_unref(manager_);
  if (view_) {
    g_signal_handler_disconnect(view_, load_signal_);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  for (auto& [call, pending] : pending_) {
    webkit_script_message_reply_return_error_message(pending.reply, "the window was closed");
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }
}

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  load_signal_ = g_signal_connect(view_, "load-changed", G_CALLBACK(&Bridge::on_load_changed), this);
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // The old page's listeners went away with it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Bridge*>(self)->listeners_.clear();
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  static_cast<Bridge*>(self)->receive(message, reply);
  return TRUE;
}

void Bridge::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  const std::uint64_t call = next_call_++;
  pending_.emplace(call, Pending{webkit_script_message_reply_ref(reply),
                                 JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});

  Json parsed;
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    parsed = Json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    settle(call, Error{"malformed call"});
    return;
  }
  std::weak_ptr<Bridge> weak = weak_from_this();
  Done done = [weak, call](Result<Json> result) {
    if (auto self = weak.lock()) self->settle(call, std::move(result));
  };
  handler_(parsed["cmd"].get<std::string>(), parsed.contains("args") ? parsed["args"] : Json(), std::move(done));
}

void Bridge::settle(std::uint64_t call, Result<Json> result) {
  const auto found = pending_.find(call);
  if (found == pending_.end()) return;
  const Pending pending = found->second;
  pending_.erase(found);
  if (result) {
    // The page parses the text itself, so no value is ever evaluated as code.
    const std::string text = json_text(result.value());
    JSCValue* value = jsc_value_new_string(pending.context, text.c_str());
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, result.error().c_str());
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

std::int64_t Bridge::add_listener(std::string event) {
  const std::int64_t id = next_listener_++;
  listeners_.emplace(id, std::move(event));
  return id;
}

bool Bridge::remove_listener(std::int64_t id) { return listeners_.erase(id) > 0; }

bool Bridge::listens_to(const std::string& event) const {
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

void Bridge::deliver(const std::string& event, const std::string& payload_json) {
  if (!view_ || !listens_to(event)) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  static constexpr std::string_view kBody = "window.__VANTOREL__.__dispatch(event, payload);";
  webkit_web_view_call_async_javascript_function(view_, kBody.data(), kBody.size(), g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vantorel::shell::gtk
