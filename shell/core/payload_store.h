#pragma once

// Large texts that a page fetches by reference from the application scheme instead of receiving
// them as call arguments or replies: handing a text to a web view costs the main loop time in
// proportion to its size, all at once, while the scheme streams it in small pieces. Main thread
// only.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vantorel::shell::core {

class PayloadStore {
 public:
  // A text longer than this goes by reference.
  static constexpr std::size_t kByReference = std::size_t{64} << 10;
  static bool goes_by_reference(const PayloadText& text) { return text && text->size() > kByReference; }
  // Where the application scheme serves a reference: this path followed by its token.
  static constexpr std::string_view kPath = "/.bridge/payload/";

  // Keeps `text` under a new, unguessable token.
  std::string put(PayloadText text);
  // The text of `token`, handed out once; null when there is none.
  PayloadText take(std::string_view token);
  // Forgets `token` if its text was never taken.
  void drop(const std::string& token);

  bool holds(const std::string& token) const { return texts_.contains(token); }
  std::size_t size() const { return texts_.size(); }

 private:
  std::map<std::string, PayloadText, std::less<>> texts_;
};

}  // namespace vantorel::shell::core
