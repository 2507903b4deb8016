#include "shell/gtk/web/bridge.h"

#include <string>
#include <utility>

#include "shell/core/bridge_script.h"

namespace vantorel::shell::gtk {

namespace {

// A string variant over the payload's own bytes, which it keeps alive: a large payload is not copied.
GVariant* text_variant(const PayloadText& payload) {
  auto* held = new PayloadText(payload);
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, (*held)->c_str(), (*held)->size() + 1, TRUE,
      [](gpointer held) { delete static_cast<PayloadText*>(held); }, held);
}

// One call's reply, in the context of the relay that posted it.
class ScriptReply final : public core::CallReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void value(const std::string& text) override { answer(jsc_value_new_string(context_, text.c_str())); }
  // An object with the reference in place of a string.
  void reference(const std::string& token) override {
    JSCValue* value = jsc_value_new_object(context_, nullptr, nullptr);
    JSCValue* ref = jsc_value_new_string(context_, token.c_str());
    jsc_value_object_set_property(value, "ref", ref);
    g_object_unref(ref);
    answer(value);
  }
  void error(const std::string& text) override {
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  void answer(JSCValue* value) {
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

std::unique_ptr<Bridge> Bridge::create(WebKitUserContentManager* manager, core::PageLink::CallHandler handler,
                                       std::shared_ptr<core::PayloadStore> payloads, const core::PageNames& names) {
  return std::unique_ptr<Bridge>(new Bridge(manager, std::move(handler), std::move(payloads), names));
}

Bridge::Bridge(WebKitUserContentManager* manager, core::PageLink::CallHandler handler,
               std::shared_ptr<core::PayloadStore> payloads, const core::PageNames& names)
    : handler_(names.handler),
      world_(names.world),
      dispatch_("return window." + names.global + ".__dispatch(events);"),
      manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      link_(core::PageLink::create(*this, std::move(handler), std::move(payloads), names.origin)) {
  const std::string source = core::page_script(names);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
  const std::string relay = core::relay_script(names);
  script =
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world_.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
  const std::string signal = "script-message-with-reply-received::" + handler_;
  message_signal_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&Bridge::on_message), this);
  // Only in the relay's world, so no page script and no other frame can post to it.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, handler_.c_str(), world_.c_str());
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(manager_, message_signal_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, handler_.c_str(), world_.c_str());
  g_object_unref(manager_);
  if (view_) {
    g_signal_handler_disconnect(view_, load_signal_);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  load_signal_ = g_signal_connect(view_, "load-changed", G_CALLBACK(&Bridge::on_load_changed), this);
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Bridge*>(self)->link_->page_loaded();
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  static_cast<Bridge*>(self)->link_->receive(text ? std::string_view(text) : std::string_view(),
                                             std::make_unique<ScriptReply>(reply, jsc_value_get_context(message)));
  g_free(text);
  return TRUE;
}

void Bridge::deliver(const std::vector<core::PageEvent>& events, std::function<void()> delivered) {
  // Arguments may hold numbers, strings and dictionaries only: the events go as a dictionary keyed
  // by their position, which the page reads in ascending order. A large payload goes as a
  // reference ("ref") that the page fetches, in place of the text ("payload").
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE_VARDICT);
  for (std::size_t i = 0; i < events.size(); ++i) {
    GVariantBuilder event;
    g_variant_builder_init(&event, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&event, "{sv}", "event", g_variant_new_string(events[i].name.c_str()));
    if (events[i].payload) {
      g_variant_builder_add(&event, "{sv}", "payload", text_variant(events[i].payload));
    } else {
      g_variant_builder_add(&event, "{sv}", "ref", g_variant_new_string(events[i].reference.c_str()));
    }
    g_variant_builder_add(&list, "{sv}", std::to_string(i).c_str(), g_variant_builder_end(&event));
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "events", g_variant_builder_end(&list));
  // The call does not take the floating reference, so it is sunk here and released after the call.
  GVariant* packed = g_variant_ref_sink(g_variant_builder_end(&arguments));
  // The page's dispatch settles once every listener has had its event, references fetched.
  webkit_web_view_call_async_javascript_function(view_, dispatch_.data(), dispatch_.size(), packed, nullptr, nullptr,
                                                 nullptr, &Bridge::on_delivered,
                                                 new std::function<void()>(std::move(delivered)));
  g_variant_unref(packed);
}

void Bridge::on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void()>> delivered(static_cast<std::function<void()>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  (*delivered)();
}

}  // namespace vantorel::shell::gtk
