#include "shell/gtk/web/bridge.h"

#include <string_view>
#include <utility>

#include "shell/gtk/web/app_scheme.h"
#include "shell/core/bridge_script.h"

namespace vantorel::shell::gtk {

namespace {

const std::string kHandlerName(core::kBridgeHandlerName);
const std::string kWorldName(core::kBridgeWorldName);
const std::string kMessageSignal = "script-message-with-reply-received::" + kHandlerName;

// A string variant over the payload's own bytes, which it keeps alive: a large payload is not copied.
GVariant* text_variant(const PayloadText& payload) {
  static const PayloadText kNull = std::make_shared<const std::string>("null");
  auto* held = new PayloadText(payload ? payload : kNull);
  return g_variant_new_from_data(G_VARIANT_TYPE_STRING, (*held)->c_str(), (*held)->size() + 1, TRUE,
                                 [](gpointer held) { delete static_cast<PayloadText*>(held); }, held);
}

struct Delivery {
  std::weak_ptr<Bridge> bridge;
  std::uint64_t ticket;
  std::vector<std::string> references;  // the payloads it sent by reference
};

}  // namespace

Result<PayloadText> reply_text(const Result<Json>& result) {
  if (!result) return Error{result.error()};
  return payload_text(result.value());
}

std::shared_ptr<Bridge> Bridge::create(WebKitUserContentManager* manager, CallHandler handler,
                                       std::shared_ptr<core::PayloadStore> payloads) {
  return std::shared_ptr<Bridge>(new Bridge(manager, std::move(handler), std::move(payloads)));
}

Bridge::Bridge(WebKitUserContentManager* manager, CallHandler handler, std::shared_ptr<core::PayloadStore> payloads)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      handler_(std::move(handler)),
      payloads_(std::move(payloads)) {
  const std::string source(core::kBridgeScript);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
  const std::string relay(core::kBridgeRelayScript);
  script = webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorldName.c_str(), nullptr,
                                            nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
  message_signal_ = g_signal_connect(manager_, kMessageSignal.c_str(), G_CALLBACK(&Bridge::on_message), this);
  // Only in the relay's world, so no page script and no other frame can post to it.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kHandlerName.c_str(),
                                                                          kWorldName.c_str());
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(manager_, message_signal_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, kHandlerName.c_str(),
                                                                         kWorldName.c_str());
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
  drop_references();
}

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  load_signal_ = g_signal_connect(view_, "load-changed", G_CALLBACK(&Bridge::on_load_changed), this);
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The old page's listeners and what waited for it went away with it.
  auto* bridge = static_cast<Bridge*>(self);
  bridge->listeners_.clear();
  bridge->held_.clear();
  bridge->line_.reset();
  bridge->drop_references();
}

std::string Bridge::by_reference(PayloadText text) {
  // Those the page has taken are gone from the store; only the others are worth keeping.
  std::erase_if(references_, [this](const std::string& token) { return !payloads_->holds(token); });
  std::string token = payloads_->put(std::move(text));
  references_.insert(token);
  return token;
}

void Bridge::drop_references() {
  for (const std::string& token : references_) payloads_->drop(token);
  references_.clear();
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

  Json stamped;
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    stamped = Json::parse(text, nullptr, false);
    g_free(text);
  }
  Json parsed;
  if (stamped.is_object() && stamped.contains("message") && stamped["message"].is_string()) {
    parsed = Json::parse(stamped["message"].get_ref<const std::string&>(), nullptr, false);
  }
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    settle(call, Error{"malformed call"});
    return;
  }
  // The relay stamps the origin of the frame it runs in; only the application's own pages may call.
  if (stamped.value("origin", Json()) != kAppOrigin) {
    settle(call, Error{"command " + parsed["cmd"].get<std::string>() +
                       " refused: the page is not one of the application's"});
    return;
  }
  std::weak_ptr<Bridge> weak = weak_from_this();
  Done done = [weak, call](Result<PayloadText> result) {
    if (auto self = weak.lock()) self->settle(call, std::move(result));
  };
  handler_(parsed["cmd"].get<std::string>(), parsed.contains("args") ? parsed["args"] : Json(), std::move(done));
}

void Bridge::settle(std::uint64_t call, Result<PayloadText> result) {
  const auto found = pending_.find(call);
  if (found == pending_.end()) return;
  const Pending pending = found->second;
  pending_.erase(found);
  if (result) {
    // The page parses the text itself, so no value is ever evaluated as code. A large one it
    // fetches: the reply carries an object with the reference instead of a string.
    const PayloadText& text = result.value();
    JSCValue* value = nullptr;
    if (core::PayloadStore::goes_by_reference(text)) {
      value = jsc_value_new_object(pending.context, nullptr, nullptr);
      JSCValue* token = jsc_value_new_string(pending.context, by_reference(text).c_str());
      jsc_value_object_set_property(value, "ref", token);
      g_object_unref(token);
    } else {
      value = jsc_value_new_string(pending.context, text ? text->c_str() : "null");
    }
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, result.error().c_str());
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

std::int64_t Bridge::add_listener(std::string event) {
  const bool first = !listens_to(event);
  const std::int64_t id = next_listener_++;
  listeners_.emplace(id, event);
  if (first) {
    // What the page missed before it listened: the latest state kept for this event.
    if (auto kept = retained_.find(event); kept != retained_.end()) {
      line_.push(event, kept->second, false);
      flush();
    }
  }
  return id;
}

bool Bridge::remove_listener(std::int64_t id) { return listeners_.erase(id) > 0; }

bool Bridge::listens_to(const std::string& event) const {
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

void Bridge::send(const std::string& event, PayloadText payload, EventOptions options) {
  if (options.retained) retained_[event] = payload;
  if (!listens_to(event)) return;
  if (!shown_ && options.merges && options.retained) {
    held_.insert(event);
    return;
  }
  line_.push(event, std::move(payload), options.merges);
  flush();
}

void Bridge::set_shown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  if (!shown) return;
  for (const std::string& event : std::exchange(held_, {})) {
    if (listens_to(event)) line_.push(event, retained_[event], true);
  }
  flush();
}

void Bridge::flush() {
  if (!view_) return;
  core::EventLine::Batch batch = line_.take();
  if (batch.events.empty()) return;
  // Arguments may hold numbers, strings and dictionaries only: the events go as a dictionary keyed
  // by their position, which the page reads in ascending order. A large payload goes as a
  // reference ("ref") that the page fetches, in place of the text ("payload").
  auto* delivery = new Delivery{weak_from_this(), batch.ticket, {}};
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE_VARDICT);
  for (std::size_t i = 0; i < batch.events.size(); ++i) {
    const PayloadText& payload = batch.events[i].payload;
    GVariantBuilder event;
    g_variant_builder_init(&event, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&event, "{sv}", "event", g_variant_new_string(batch.events[i].name.c_str()));
    if (core::PayloadStore::goes_by_reference(payload)) {
      delivery->references.push_back(by_reference(payload));
      g_variant_builder_add(&event, "{sv}", "ref", g_variant_new_string(delivery->references.back().c_str()));
    } else {
      g_variant_builder_add(&event, "{sv}", "payload", text_variant(payload));
    }
    g_variant_builder_add(&events, "{sv}", std::to_string(i).c_str(), g_variant_builder_end(&event));
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "events", g_variant_builder_end(&events));
  // The call does not take the floating reference, so it is sunk here and released after the call.
  GVariant* packed = g_variant_ref_sink(g_variant_builder_end(&arguments));
  // The page's dispatch settles once every listener has had its event, references fetched.
  static constexpr std::string_view kBody = "return window.__VANTOREL__.__dispatch(events);";
  webkit_web_view_call_async_javascript_function(view_, kBody.data(), kBody.size(), packed, nullptr, nullptr,
                                                 nullptr, &Bridge::on_delivered, delivery);
  g_variant_unref(packed);
}

void Bridge::on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  auto self = delivery->bridge.lock();
  if (!self) return;
  for (const std::string& token : delivery->references) {
    self->payloads_->drop(token);
    self->references_.erase(token);
  }
  self->line_.delivered(delivery->ticket);
  self->flush();
}

}  // namespace vantorel::shell::gtk
