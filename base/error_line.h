#pragma once

// One diagnostic line on standard error, written at once with one system call, so that lines
// from several threads never interleave and nothing waits on a stream's lock.

#include <unistd.h>

#include <string>

namespace vantorel {

inline void write_error_line(std::string line) {
  line += '\n';
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace vantorel
