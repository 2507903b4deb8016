/*
 * Loops over send until the kernel has accepted every byte, since a stream socket may take only
 * part of the buffer at a time.
 */
#include "daemon/send_all.h"

#include <sys/socket.h>

#include <cerrno>

#include "daemon/vord_client.h"

namespace vantorel::daemon {

Result<void> send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace vantorel::daemon
