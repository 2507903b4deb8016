#include "dev_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "daemon/send_all.h"
#include "daemon/vord_client.h"

extern char** environ;

namespace vord::testing {
namespace {

constexpr int kPatienceMs = 30000;

vantorel::UniqueFd connect_to(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  vantorel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

bool readable(int fd) { return vantorel::testing::readable(fd, kPatienceMs); }

}  // namespace

DevDaemon::DevDaemon() = default;

DevDaemon::~DevDaemon() {
  // The guard matters because kill() with -1 signals every process this user may signal. Reaping
  // here also ensures the child is gone before home_ is destroyed.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool DevDaemon::start(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all = {{"VORD_DEV_SIMULATE", "0"}};
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals != std::string_view::npos)
      all.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  all["HOME"] = home_.path().string();
  for (const auto& [name, value] : env) all[name] = value;
  std::vector<std::string> texts;
  for (const auto& [name, value] : all) texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::string program = VORD_EXECUTABLE;
  std::string run = "run", app = "--app";
  char* argv[] = {program.data(), run.data(), app.data(), nullptr};
  std::string log = (home_.path() / "vord.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    pid_ = -1;
    return false;
  }
  return eventually([this] { return request("GET", "/status").ok(); });
}

std::optional<int> DevDaemon::terminate() {
  if (pid_ <= 0) return std::nullopt;
  ::kill(pid_, SIGTERM);
  return wait_for_exit();
}

std::optional<int> DevDaemon::wait_for_exit() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
  if (!ended) return std::nullopt;
  // The system may reuse a reaped pid, so it is forgotten here. After a timeout it is kept, and
  // the destructor still kills the child.
  pid_ = -1;
  return status;
}

vantorel::Result<nlohmann::json> DevDaemon::request(std::string_view method, std::string_view path,
                                                    const std::optional<nlohmann::json>& body) {
  return vantorel::daemon::VordClient::request(method, path, body);
}

nlohmann::json DevDaemon::call(std::string_view method, std::string_view path,
                               const std::optional<nlohmann::json>& body) {
  auto reply = request(method, path, body);
  EXPECT_TRUE(reply.ok()) << method << " " << path << ": " << reply.error();
  return reply.ok() ? reply.value() : nlohmann::json();
}

RawReply DevDaemon::raw(std::string_view bytes) {
  RawReply reply;
  vantorel::UniqueFd fd = connect_to(socket_path());
  if (!fd.valid() || !vantorel::daemon::send_all(fd.get(), bytes).ok()) return reply;
  ::shutdown(fd.get(), SHUT_WR);
  std::string all;
  char chunk[4096];
  while (readable(fd.get())) {
    ssize_t got = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    all.append(chunk, static_cast<std::size_t>(got));
  }
  auto end = all.find("\r\n\r\n");
  reply.head = all.substr(0, end);
  if (all.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(all.c_str() + 9);
  if (end != std::string::npos) reply.body = nlohmann::json::parse(all.substr(end + 4), nullptr, false);
  return reply;
}

std::vector<nlohmann::json> DevDaemon::request_log() const {
  std::vector<nlohmann::json> lines;
  std::ifstream in(data_dir() / "requests.log");
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

PointerStream::PointerStream(const std::filesystem::path& socket_path) : fd_(connect_to(socket_path)) {
  if (fd_.valid() &&
      !vantorel::daemon::send_all(fd_.get(), "GET /pointer HTTP/1.1\r\nHost: vord\r\nAccept: text/event-stream\r\n\r\n")
           .ok())
    fd_.reset();
}

std::optional<std::string> PointerStream::next_line() {
  for (;;) {
    // One recv may bring several lines or half of one, so the rest waits in buffer_ for the next
    // call.
    if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    if (!fd_.valid() || !readable(fd_.get())) return std::nullopt;
    char chunk[4096];
    ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string PointerStream::head() {
  std::string head;
  while (auto line = next_line()) {
    if (*line == "\r") break;
    head += *line + "\n";
  }
  return head;
}

std::optional<nlohmann::json> PointerStream::next_record() {
  while (auto line = next_line()) {
    if (line->rfind("data: ", 0) == 0) return nlohmann::json::parse(line->substr(6), nullptr, false);
  }
  return std::nullopt;
}

}  // namespace vord::testing
