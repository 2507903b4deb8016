// The pointer feed's reading of its stream: lines, "data: " records and their JSON. Every record
// that comes through can be written out again, as it is on its way to the overlay page.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bytes.h"
#include "overlay/pointer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantorel::UniqueFd socket = vantorel::fuzz::readable_bytes(data, size);
  if (!socket.valid()) return 0;
  vantorel::overlay::read_pointer_records(socket.get(), [](nlohmann::json record) {
    (void)record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  return 0;
}
