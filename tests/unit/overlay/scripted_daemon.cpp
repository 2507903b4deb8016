#include "scripted_daemon.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/unit/support/waiting.h"

namespace vantorel::overlay::testing {

namespace {

constexpr int kPatienceMs = 10000;

bool readable(int fd) { return vantorel::testing::readable(fd, kPatienceMs); }

}  // namespace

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
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("the client went away: " + std::string(strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool DaemonConnection::closed_by_client() {
  while (readable(fd_.get())) {
    char chunk[512];
    const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0) return false;
  }
  return false;
}

ScriptedDaemon::ScriptedDaemon() {
  char pattern[] = "/tmp/vantorel-overlay-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  std::filesystem::create_directory(home_ / ".vantorel");
  ::setenv("HOME", home_.c_str(), 1);
}

ScriptedDaemon::~ScriptedDaemon() {
  close();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void ScriptedDaemon::listen() {
  const std::string path = (home_ / ".vantorel" / "vord.sock").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.valid() ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 8) != 0) {
    throw std::runtime_error("cannot listen on " + path + ": " + strerror(errno));
  }
}

std::optional<DaemonConnection> ScriptedDaemon::accept() {
  if (!listener_.valid() || !readable(listener_.get())) return std::nullopt;
  UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!client.valid()) return std::nullopt;
  return DaemonConnection(std::move(client));
}

void ScriptedDaemon::close() {
  listener_.reset();
  std::error_code ignored;
  std::filesystem::remove(home_ / ".vantorel" / "vord.sock", ignored);
}

}  // namespace vantorel::overlay::testing
