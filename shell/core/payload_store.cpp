#include "shell/core/payload_store.h"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>

namespace vantorel::shell::core {

namespace {

std::string new_token() {
  std::uint8_t bytes[16] = {};
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  char text[2 * sizeof bytes + 1];
  for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

}  // namespace

std::string PayloadStore::put(PayloadText text) {
  std::string token = new_token();
  texts_.emplace(token, std::move(text));
  return token;
}

PayloadText PayloadStore::take(std::string_view token) {
  const auto found = texts_.find(token);
  if (found == texts_.end()) return nullptr;
  PayloadText text = std::move(found->second);
  texts_.erase(found);
  return text;
}

void PayloadStore::drop(const std::string& token) { texts_.erase(token); }

}  // namespace vantorel::shell::core
