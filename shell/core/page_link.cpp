#include "shell/core/page_link.h"

#include <utility>

namespace vantorel::shell::core {

namespace {

// What the page reads for a payload of no text.
const PayloadText& or_null(const PayloadText& payload) {
  static const PayloadText kNull = std::make_shared<const std::string>("null");
  return payload ? payload : kNull;
}

}  // namespace

std::shared_ptr<PageLink> PageLink::create(PageTransport& transport, CallHandler handler,
                                           std::shared_ptr<PayloadStore> payloads, std::string origin) {
  return std::shared_ptr<PageLink>(new PageLink(transport, std::move(handler), std::move(payloads), std::move(origin)));
}

PageLink::PageLink(PageTransport& transport, CallHandler handler, std::shared_ptr<PayloadStore> payloads,
                   std::string origin)
    : transport_(transport), handler_(std::move(handler)), payloads_(std::move(payloads)), origin_(std::move(origin)) {}

PageLink::~PageLink() {
  for (auto& [call, reply] : pending_) reply->error("the window was closed");
  drop_references();
}

void PageLink::page_loaded() {
  listeners_.clear();
  held_.clear();
  line_.reset();
  drop_references();
}

std::string PageLink::by_reference(PayloadText text) {
  // Those the page has taken are gone from the store; only the others are worth keeping.
  std::erase_if(references_, [this](const std::string& token) { return !payloads_->holds(token); });
  std::string token = payloads_->put(std::move(text));
  references_.insert(token);
  return token;
}

void PageLink::drop_references() {
  for (const std::string& token : references_) payloads_->drop(token);
  references_.clear();
}

void PageLink::receive(std::string_view stamped_text, std::unique_ptr<CallReply> reply) {
  const std::uint64_t call = next_call_++;
  pending_.emplace(call, std::move(reply));

  const Json stamped = Json::parse(stamped_text, nullptr, false);
  Json parsed;
  if (stamped.is_object() && stamped.contains("message") && stamped["message"].is_string()) {
    parsed = Json::parse(stamped["message"].get_ref<const std::string&>(), nullptr, false);
  }
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    settle(call, Error{"malformed call"});
    return;
  }
  // The relay stamps the origin of the frame it runs in; only the application's own pages may call.
  if (stamped.value("origin", Json()) != origin_) {
    settle(call,
           Error{"command " + parsed["cmd"].get<std::string>() + " refused: the page is not one of the application's"});
    return;
  }
  std::weak_ptr<PageLink> weak = weak_from_this();
  Done done = [weak, call](Result<PayloadText> result) {
    if (auto self = weak.lock()) self->settle(call, std::move(result));
  };
  handler_(parsed["cmd"].get<std::string>(), parsed.contains("args") ? parsed["args"] : Json(), std::move(done));
}

void PageLink::settle(std::uint64_t call, Result<PayloadText> result) {
  const auto found = pending_.find(call);
  if (found == pending_.end()) return;
  const std::unique_ptr<CallReply> reply = std::move(found->second);
  pending_.erase(found);
  if (!result) return reply->error(result.error());
  // A large value the page fetches: the reply carries the reference instead of the text.
  const PayloadText& text = result.value();
  if (PayloadStore::goes_by_reference(text)) return reply->reference(by_reference(text));
  reply->value(*or_null(text));
}

std::int64_t PageLink::add_listener(std::string event) {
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

bool PageLink::remove_listener(std::int64_t id) { return listeners_.erase(id) > 0; }

bool PageLink::listens_to(const std::string& event) const {
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

void PageLink::send(const std::string& event, PayloadText payload, EventOptions options) {
  if (options.retained) retained_[event] = payload;
  if (!listens_to(event)) return;
  if (!shown_ && options.merges && options.retained) {
    held_.insert(event);
    return;
  }
  line_.push(event, std::move(payload), options.merges);
  flush();
}

void PageLink::set_shown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  if (!shown) return;
  for (const std::string& event : std::exchange(held_, {})) {
    if (listens_to(event)) line_.push(event, retained_[event], true);
  }
  flush();
}

void PageLink::flush() {
  if (!transport_.has_page()) return;
  EventLine::Batch batch = line_.take();
  if (batch.events.empty()) return;
  std::vector<PageEvent> events;
  std::vector<std::string> references;  // the payloads this delivery sends by reference
  events.reserve(batch.events.size());
  for (EventLine::Event& event : batch.events) {
    if (PayloadStore::goes_by_reference(event.payload)) {
      references.push_back(by_reference(std::move(event.payload)));
      events.push_back({std::move(event.name), nullptr, references.back()});
    } else {
      events.push_back({std::move(event.name), or_null(event.payload), {}});
    }
  }
  std::weak_ptr<PageLink> weak = weak_from_this();
  transport_.deliver(events, [weak, ticket = batch.ticket, references = std::move(references)] {
    if (auto self = weak.lock()) self->delivered(ticket, references);
  });
}

void PageLink::delivered(std::uint64_t ticket, const std::vector<std::string>& references) {
  for (const std::string& token : references) {
    payloads_->drop(token);
    references_.erase(token);
  }
  line_.delivered(ticket);
  flush();
}

}  // namespace vantorel::shell::core
