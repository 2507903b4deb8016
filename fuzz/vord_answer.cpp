// The client's reading of a daemon's answer: head lines, Content-Length, the body, and the body
// judged as one JSON value. Whatever the daemon sends, the result is a value or an error text,
// and a value can be written out again as the pages receive it.

#include <cstddef>
#include <cstdint>

#include "daemon/vord_client.h"
#include "fuzz/fuzz_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantorel::UniqueFd socket = vantorel::fuzz::readable_bytes(data, size);
  if (!socket.valid()) return 0;
  using vantorel::daemon::VordClient;
  auto answer = VordClient::read_answer(socket.get(), std::chrono::steady_clock::now() + VordClient::kTimeLimit);
  if (answer) {
    (void)answer.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if (answer.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
