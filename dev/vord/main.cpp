// The development stand-in for the vord daemon: serves the daemon interface on vord.sock in the
// data directory, keeps state and simulates agents, so the app can be run and tested without the
// real daemon.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "daemon/vord_client.h"
#include "dev/vord/http_server.h"
#include "dev/vord/pointer_streams.h"
#include "dev/vord/request_log.h"
#include "dev/vord/routes.h"
#include "dev/vord/simulation.h"
#include "dev/vord/store.h"

namespace {

// A raw string, printed exactly as laid out here. Nothing ties it to the code: a new route in
// Router::dispatch() or a new environment variable has to be added by hand.
constexpr const char* kHelp = R"(vord — DEVELOPMENT STAND-IN, not the real daemon.

It speaks the daemon interface that vantorel uses and simulates agents at work, so the app can
be run and tested without the real daemon.

Usage:
  vord run [--app]    serve on $HOME/.vantorel/vord.sock until SIGTERM or SIGINT
  vord --help         show this text

Environment:
  HOME                  the data directory is $HOME/.vantorel (.vantorel here when HOME is
                        unset or not UTF-8, as the app has it)
  VORD_DEV_SIMULATE=0   no simulated agents (POST /dev/simulate switches them later)
  VORD_DEV_SEED=N       seed for the simulated agents' choices
  VORD_DEV_IGNORE_TERM=1  ignore SIGTERM, like a daemon that hangs on its way out

Files in the data directory:
  vord.sock      the socket
  history.jsonl  finished activities of the last 30 days, one a line, oldest first
  pairing.json   the server this computer is paired with
  pause.json     the pause and its end ("resume": until resumed); an ended one is not taken up
  requests.log   one JSON line per request received: {"method", "path", "body"}
  restart-app    created by POST /dev/exit with restart_app true

Daemon interface:
  GET /status, POST /pair {code, server}, POST /pause {minutes: number | null | 0},
  POST /stop-all, POST /unpair, GET /history?limit=N, GET /permissions,
  POST /permissions/open {which}, GET /pointer (event stream), POST /pointer/demo

Development requests (the app never sends these):
  POST /dev/activity {kind, what, who?, since?, count?}
                                                 start an activity, or count alike (since: ISO 8601);
                                                 replies {id} of the last
  POST /dev/activity/end {id, result?, detail?}  end it into the history (result "ok" by default)
  POST /dev/state {state?, paired?, server?, paused?, name?, version?, updating?, screen?,
                   accessibility?}
                                                 state: shown verbatim (null: the real one again);
                                                 paired: true or false; paused: true (until
                                                 resumed), false, or minutes; the rest as named
  POST /dev/hang {path, ms, count?}              hold the next count requests to path for ms
  POST /dev/exit {status, restart_app?}          reply, write restart-app if asked, exit with status
  POST /dev/simulate {on}                        switch the simulated agents on or off
  POST /dev/pointer {record} | {raw}             write a record (or raw bytes) to every /pointer stream
  POST /dev/pair-now {server?}                   finish a pairing as the phone would, without a code
  POST /dev/fork {leave_group?}                  fork a child that lingers until a signal, in a session
                                                 of its own if leave_group is true; replies {pid}
  POST /dev/stop-accepting                       take no more connections and keep the backlog full
  POST /dev/flood {record, per_second, seconds}  write record to every /pointer stream at that rate
  POST /dev/padding {bytes}                      every status record carries a member padding of
                                                 that many bytes (0: none)
)";

// Global because a signal handler gets no context of its own. The handler writes to [1], and
// HttpServer::serve() polls [0].
int stop_pipe[2] = {-1, -1};

// Runs between any two instructions of the program, so it does nothing but write(), which is
// allowed in a signal handler. errno is put back because the interrupted code may be about to read
// it.
void on_stop_signal(int) {
  int saved = errno;
  char byte = 1;
  // The byte isn't read again, so the pipe stays readable: a signal that arrives before serve()
  // has started still stops it at its first poll(). If the pipe is full the write fails, which
  // loses nothing, as one byte is enough.
  [[maybe_unused]] ssize_t ignored = ::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

bool install_stop_signals() {
  // Made before the handlers are installed, so that they can't run with the descriptors still at
  // -1. Non-blocking keeps a full pipe from hanging the handler.
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Many blocking calls on other threads resume by themselves after the signal. poll() doesn't,
  // which is why serve() handles EINTR.
  action.sa_flags = SA_RESTART;
  ::signal(SIGPIPE, SIG_IGN);
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// The app's own rule, so that both always meet at the same socket.
std::filesystem::path data_dir() { return vantorel::daemon::data_dir(); }

std::string host_name() {
  char name[256] = {};
  // One byte less than the array is offered, so the zero at the end survives even when a long name
  // is cut off without a terminator.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "This computer";
  return name;
}

std::uint32_t seed_from_environment() {
  const char* text = std::getenv("VORD_DEV_SEED");
  if (text && *text) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must have been used: "12" leaves `end` at the terminator, while "12x" leaves
    // it at the x and falls back to a random seed. The cast keeps the low 32 bits, so 4294967297
    // becomes 1.
    if (*end == '\0') return static_cast<std::uint32_t>(value);
    std::fprintf(stderr, "vord: VORD_DEV_SEED is not a number; using a random seed\n");
  }
  return std::random_device{}();
}

bool simulate_from_environment() {
  const char* text = std::getenv("VORD_DEV_SIMULATE");
  // Only the exact text "0" switches the simulation off; an empty value or "false" leaves it on.
  return !(text && std::string_view(text) == "0");
}

int usage_error() {
  std::fprintf(stderr, "usage: vord run [--app] | vord --help\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc < 2 || argc > 3 || std::string_view(argv[1]) != "run" || (argc == 3 && std::string_view(argv[2]) != "--app"))
    return usage_error();

  std::filesystem::path dir = data_dir();
  std::error_code error;
  if (std::filesystem::create_directories(dir, error))
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "vord: couldn't create %s\n", dir.c_str());
    return 1;
  }
  if (!install_stop_signals()) {
    std::fprintf(stderr, "vord: couldn't set up signal handling: %s\n", std::strerror(errno));
    return 1;
  }
  if (const char* ignore = std::getenv("VORD_DEV_IGNORE_TERM"); ignore && std::string_view(ignore) == "1")
    ::signal(SIGTERM, SIG_IGN);

  std::filesystem::path socket = dir / "vord.sock";
  vord::Store store(dir, host_name(), VORD_VERSION);
  vord::PointerStreams pointer;
  vord::Simulation simulation(store, pointer, seed_from_environment(), simulate_from_environment());
  vord::RequestLog log(dir / "requests.log");

  // Other threads may still be running: hold the state still and leave without unwinding them.
  auto exit_daemon = [&store, socket](int status) {
    auto hold = store.hold();
    ::unlink(socket.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
  };
  vord::HttpServer* serving = nullptr;
  vord::Router router(store, pointer, simulation, log, dir, exit_daemon, [&serving] { serving->stop_accepting(); });
  vord::HttpServer server(socket, [&router](const vord::Request& r) { return router.handle(r); });
  serving = &server;

  if (auto listening = server.listen(); !listening) {
    std::fprintf(stderr, "vord: %s\n", listening.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "vord (development stand-in) listening on %s\n", socket.c_str());
  std::fflush(stderr);
  server.serve(stop_pipe[0]);
  exit_daemon(0);
}
