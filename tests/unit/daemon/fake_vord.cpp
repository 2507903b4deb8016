// A stand-in daemon for the supervisor and shutdown tests. It reports how it was started, writes
// one line to each output stream, then follows the instruction for its start from the file
// `plan` in the data directory (one line per start, the last one repeating):
//   exit N      end with status N
//   marker N    create restart-app, then end with status N
//   signal      end by SIGKILL
//   stay        run until a signal ends it
//   stubborn    note SIGTERM in the file `terms` and keep running
//   fork N      start a child that runs until a signal ends it (its pid appended to the file
//               `forked`), then end with status N
//   fork stay   the same, then run until a signal ends it
//   escape N, escape stay   the same with a child that leaves for a session of its own
//   listen      listen on vord.sock and run until a signal ends it, accepting nothing

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string data;

void note_term(int) {
  const int fd = ::open((data + "/terms").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  (void)!::write(fd, "term\n", 5);
  ::close(fd);
}

std::string descriptors() {
  std::string text;
  DIR* directory = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == ::dirfd(directory)) continue;
    char target[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    text += "fd " + name + " " + std::string(target, length > 0 ? length : 0) + "\n";
  }
  ::closedir(directory);
  return text;
}

std::string signal_masks() {
  std::ifstream status("/proc/self/status");
  std::string line, text;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) text += line + "\n";
  }
  return text;
}

void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

void listen_on_socket() {
  const std::string path = data + "/vord.sock";
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::_exit(3);
  }
}

// The child notes its own pid once it is what it should be, and only then lets the parent go on.
void fork_child(bool escape) {
  int ready[2];
  if (::pipe(ready) != 0) ::_exit(4);
  const pid_t child = ::fork();
  if (child == 0) {
    if (escape) ::setsid();
    append(data + "/forked", std::to_string(::getpid()) + "\n");
    (void)!::write(ready[1], "", 1);
    for (;;) ::pause();
  }
  char byte;
  (void)!::read(ready[0], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  data = std::string(std::getenv("HOME")) + "/.vantorel";

  std::vector<std::string> plan;
  std::ifstream plan_file(data + "/plan");
  for (std::string line; std::getline(plan_file, line);) plan.push_back(line);
  plan_file.close();

  std::string report = descriptors() + signal_masks();
  for (int i = 1; i < argc; ++i) report += std::string("arg ") + argv[i] + "\n";

  append(data + "/starts", std::to_string(::getpid()) + "\n");
  std::ifstream starts_file(data + "/starts");
  std::size_t start = 0;
  for (std::string line; std::getline(starts_file, line);) ++start;

  const std::string instruction = plan.empty() ? "stay" : plan[std::min(start, plan.size()) - 1];
  if (instruction == "stubborn") ::signal(SIGTERM, note_term);

  const std::string name = data + "/report." + std::to_string(start);
  std::ofstream(name + ".part") << report;
  ::rename((name + ".part").c_str(), name.c_str());

  const std::string out = "out " + std::to_string(start) + "\n";
  const std::string err = "err " + std::to_string(start) + "\n";
  (void)!::write(STDOUT_FILENO, out.data(), out.size());
  (void)!::write(STDERR_FILENO, err.data(), err.size());

  std::istringstream words(instruction);
  std::string verb;
  int status = 0;
  words >> verb >> status;
  if (verb == "exit") return status;
  if (verb == "marker") {
    std::ofstream(data + "/restart-app");
    return status;
  }
  if (verb == "signal") ::kill(::getpid(), SIGKILL);
  if (verb == "listen") listen_on_socket();
  if (verb == "fork" || verb == "escape") {
    fork_child(verb == "escape");
    std::string rest;
    if (std::istringstream(instruction.substr(verb.size())) >> rest && rest != "stay") return std::stoi(rest);
  }
  for (;;) ::pause();
}
