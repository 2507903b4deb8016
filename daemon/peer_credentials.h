#pragma once

// Who is on the other end of a connected Unix-domain socket.

#include <sys/types.h>

#include <optional>

namespace vantorel::daemon {

// The user id the peer ran as when it set up its end, or nothing if the system won't say.
std::optional<uid_t> peer_uid(int socket_fd);
// The process id of the peer when it set up its end (for a listener, the one that listened).
std::optional<pid_t> peer_pid(int socket_fd);

// Only a peer running as this process's own user is taken for the daemon: a socket in the data
// directory could have been put there by someone else.
bool peer_is_own_user(std::optional<uid_t> peer, uid_t own);

}  // namespace vantorel::daemon
