#pragma once

// One page's end of the bridge, whatever engine shows the page: its listeners, the newest payload
// of each retained event, what is held back while the window is not shown, the line of events on
// their way (one delivery in flight), large texts passed by reference through the payload store,
// and the page's calls, numbered and each settled once. The engine's side is a PageTransport for
// the events and a CallReply for each call; values cross only as JSON text. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/event_line.h"
#include "shell/core/payload_store.h"
#include "shell/shell.h"

namespace vantorel::shell::core {

// One event of a delivery: its payload's JSON text, or for a large one the payload store's token
// by which the page fetches it. Exactly one of the two is set.
struct PageEvent {
  std::string name;
  PayloadText payload;
  std::string reference;
};

// What a backend does with one page's events.
class PageTransport {
 public:
  virtual ~PageTransport() = default;
  // Whether there is a page to deliver to.
  virtual bool has_page() const = 0;
  // Hands the events, in this order, to the page's dispatch function. `delivered` is to be called
  // on the main thread once the dispatch has settled or failed; it may come after the link is gone.
  virtual void deliver(const std::vector<PageEvent>& events, std::function<void()> delivered) = 0;
};

// The way back to the page for one of its calls. The link uses one of these, once.
class CallReply {
 public:
  virtual ~CallReply() = default;
  // The command's value as JSON text, which the page parses itself: no value is evaluated as code.
  virtual void value(const std::string& text) = 0;
  // The payload store's token of a large value, which the page fetches.
  virtual void reference(const std::string& token) = 0;
  virtual void error(const std::string& text) = 0;
};

class PageLink : public std::enable_shared_from_this<PageLink> {
 public:
  // Main thread. Settles the call; later calls, or calls after the link is gone, do nothing.
  using Done = std::function<void(Result<PayloadText>)>;
  using CallHandler = std::function<void(const std::string& command, const Json& args, Done done)>;

  // `origin` is the application's, the only one whose pages may call; `payloads` is the store the
  // application scheme serves.
  static std::shared_ptr<PageLink> create(PageTransport& transport, CallHandler handler,
                                          std::shared_ptr<PayloadStore> payloads, std::string origin);
  // Calls still pending get an error.
  ~PageLink();

  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  // From the transport. A call as the relay posts it: the JSON text {"origin": the calling frame's
  // origin, "message": the JSON text {"cmd", "args"}}; anything else is answered as malformed.
  void receive(std::string_view stamped, std::unique_ptr<CallReply> reply);
  // A new page replaced the old one, whose listeners and whatever waited for it went away with it.
  void page_loaded();

  // The page's listeners. The first listener of an event is given the event's retained payload.
  std::int64_t add_listener(std::string event);
  bool remove_listener(std::int64_t id);
  bool listens_to(const std::string& event) const;

  // Keeps the payload if it is retained, and delivers it if the page listens for the event.
  void send(const std::string& event, PayloadText payload, EventOptions options);

  // Whether the page's window is on screen. While it is not, an event that both merges and is
  // retained (a state of which only the newest counts) is only kept: a hidden page does no work
  // for it. Call with true before the window is shown, so the newest of each such event reaches
  // the page ahead of its becoming visible and its first frame is up to date.
  void set_shown(bool shown);

 private:
  PageLink(PageTransport& transport, CallHandler handler, std::shared_ptr<PayloadStore> payloads, std::string origin);
  void settle(std::uint64_t call, Result<PayloadText> result);
  void flush();
  void delivered(std::uint64_t ticket, const std::vector<std::string>& references);
  // The store's token for a large text, kept until the page takes it or goes away.
  std::string by_reference(PayloadText text);
  void drop_references();

  PageTransport& transport_;
  CallHandler handler_;
  std::shared_ptr<PayloadStore> payloads_;
  const std::string origin_;
  std::uint64_t next_call_ = 1;
  std::map<std::uint64_t, std::unique_ptr<CallReply>> pending_;
  std::int64_t next_listener_ = 1;
  std::map<std::int64_t, std::string> listeners_;
  EventLine line_;
  std::map<std::string, PayloadText> retained_;
  bool shown_ = true;
  std::set<std::string> held_;  // listened-to events kept back while the window is not shown
  std::set<std::string> references_;
};

}  // namespace vantorel::shell::core
