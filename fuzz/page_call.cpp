// A page's call as the native side receives it: any text the relay, or a page past it, could post.
// An input whose first byte is even is the posted text itself; otherwise the rest is the call,
// stamped with the application's origin, so that the built-ins' argument checks are reached
// too. Every call is answered exactly once, a value always as JSON text, and nothing the calls
// left in the payload store outlives the page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/core/command_dispatch.h"
#include "shell/core/page_link.h"

namespace {

namespace core = vantorel::shell::core;
using vantorel::shell::Json;

constexpr char kOrigin[] = "app://localhost";

void check(bool condition) {
  if (!condition) std::abort();
}

class NoEngine final : public core::PageTransport {
 public:
  bool has_page() const override { return false; }
  void deliver(const std::vector<core::PageEvent>&, std::function<void()>) override {}
};

class CountingReply final : public core::CallReply {
 public:
  explicit CountingReply(int& answers) : answers_(answers) {}
  void value(const std::string& text) override {
    ++answers_;
    check(!Json::parse(text, nullptr, false).is_discarded());
  }
  void reference(const std::string&) override { ++answers_; }
  void error(const std::string& text) override {
    ++answers_;
    check(!text.empty());
  }

 private:
  int& answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string posted = data[0] % 2 == 0 ? rest
                                              : Json{{"origin", kOrigin}, {"message", rest}}.dump(
                                                    -1, ' ', false, Json::error_handler_t::replace);

  NoEngine engine;
  auto store = std::make_shared<core::PayloadStore>();
  std::shared_ptr<core::PageLink> link;
  // Every built-in granted, and no command of the application's: nothing runs on another thread.
  core::CommandDispatch dispatch(
      {}, [](std::string_view, std::string_view) { return true; },
      {.post = [](std::function<void()> task) { task(); }, .page = [&](std::string_view) { return link.get(); }});
  link = core::PageLink::create(
      engine,
      [&](const std::string& command, const Json& args, core::PageLink::Done done) {
        dispatch.dispatch("page", command, args, std::move(done));
      },
      store, kOrigin);
  int answers = 0;
  link->receive(posted, std::make_unique<CountingReply>(answers));
  check(answers == 1);
  link.reset();
  check(answers == 1);
  check(store->size() == 0);
  return 0;
}
