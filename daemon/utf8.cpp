/*
 * Walks the bytes one sequence at a time: the lead byte fixes the sequence's length and any
 * tighter range for its second byte, and the first mismatch ends the check. Empty input is valid.
 */
#include "daemon/utf8.h"

#include <cstddef>

namespace vantorel::daemon {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // The bound is tested first, so a sequence cut off by the end fails without a read past it.
  auto continuation = [&](std::size_t at) { return at < n && (p[at] & 0xC0) == 0x80; };
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      if (!continuation(i + 1)) return false;
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      if (!continuation(i + 1) || !continuation(i + 2)) return false;
      if (lead == 0xE0 && p[i + 1] < 0xA0) return false;   // overlong
      if (lead == 0xED && p[i + 1] >= 0xA0) return false;  // surrogate
      i += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
      if (lead == 0xF0 && p[i + 1] < 0x90) return false;   // overlong
      if (lead == 0xF4 && p[i + 1] >= 0x90) return false;  // above U+10FFFF
      i += 4;
    } else {
      // Stray continuation bytes, 0xC0 and 0xC1, and 0xF5 upwards can't start a sequence.
      return false;
    }
  }
  return true;
}

}  // namespace vantorel::daemon
