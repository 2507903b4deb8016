#include "daemon/peer_credentials.h"

#include <sys/socket.h>

namespace vantorel::daemon {

namespace {

std::optional<ucred> peer_credentials(int socket_fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials;
}

}  // namespace

std::optional<uid_t> peer_uid(int socket_fd) {
  auto credentials = peer_credentials(socket_fd);
  if (!credentials) return std::nullopt;
  return credentials->uid;
}

std::optional<pid_t> peer_pid(int socket_fd) {
  auto credentials = peer_credentials(socket_fd);
  // Passed to kill, a pid of 0 or below would address a process group rather than one process.
  if (!credentials || credentials->pid <= 0) return std::nullopt;
  return credentials->pid;
}

bool peer_is_own_user(std::optional<uid_t> peer, uid_t own) { return peer && *peer == own; }

}  // namespace vantorel::daemon
