/*
 * Plays the daemon's end of a Unix socket for the feed tests. The listener lives in a temporary
 * home, and each accepted client is handed to the test as a connection that owns its descriptor.
 * Waits for input are bounded, so a silent client makes a test fail instead of hang.
 */
#include "scripted_daemon.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/unit/support/unix_socket.h"
#include "tests/unit/support/waiting.h"

namespace vantorel::overlay::testing {

namespace {

// Applies to each wait separately, not to a whole request.
constexpr int kPatienceMs = 10000;

bool readable(int fd) { return vantorel::testing::readable(fd, kPatienceMs); }

}  // namespace

// On a timeout or a closed connection it returns what has arrived so far, so a failed comparison
// shows the partial request.
std::string DaemonConnection::read_request() {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && readable(fd_.get())) {
    char chunk[512];
    const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (got <= 0) break;
    head.append(chunk, static_cast<std::size_t>(got));
  }
  return head;
}

void DaemonConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
    // client into an error instead of a SIGPIPE that would kill the test process.
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("the client went away: " + std::string(strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool DaemonConnection::closed_by_client() {
  while (readable(fd_.get())) {
    char chunk[512];
    const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    // A reset counts as closing too: it occurs when the client closes with data still unread.
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0) return false;
  }
  return false;
}

ScriptedDaemon::ScriptedDaemon() { std::filesystem::create_directory(home_.data()); }

ScriptedDaemon::~ScriptedDaemon() { close(); }

void ScriptedDaemon::listen() {
  const std::filesystem::path path = home_.data() / "vord.sock";
  listener_ = vantorel::testing::listen_unix(path);
  if (!listener_.valid()) throw std::runtime_error("cannot listen on " + path.string() + ": " + strerror(errno));
}

std::optional<DaemonConnection> ScriptedDaemon::accept() {
  if (!listener_.valid() || !readable(listener_.get())) return std::nullopt;
  UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!client.valid()) return std::nullopt;
  return DaemonConnection(std::move(client));
}

// Removing the socket file lets listen() bind the path again. It may run twice, from a test's
// TearDown and then the destructor, so a missing file is ignored.
void ScriptedDaemon::close() {
  listener_.reset();
  std::error_code ignored;
  std::filesystem::remove(home_.data() / "vord.sock", ignored);
}

}  // namespace vantorel::overlay::testing
