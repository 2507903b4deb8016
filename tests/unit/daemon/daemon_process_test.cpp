/*
 * Covers daemons started by spawn_daemon, which are direct children of the test process with no
 * keeper in between. The tests therefore collect them with waitpid themselves, or let
 * shutdown_daemon do it. The fixture keeps the pids not yet collected in `started`, and its
 * destructor signals whatever is left there. A pid has to leave that list once it is collected,
 * since the system may then give it to another process.
 */
#include "daemon/daemon_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "daemon/daemon_shutdown.h"
#include "daemon/stale_daemon.h"
#include "daemon/vord_client.h"
#include "tests/unit/daemon/test_support.h"
#include "tests/unit/support/unix_socket.h"

namespace vantorel::daemon {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::pids_in;
using testing::process_ended;
using testing::TempHome;

const std::filesystem::path kFakeVord = FAKE_VORD;

class DaemonProcessTest : public ::testing::Test {
 protected:
  DaemonProcessTest() { std::filesystem::create_directories(home.data()); }
  ~DaemonProcessTest() override {
    // The negative pid reaches the daemon's whole group, including children it forked. Those of a
    // daemon already taken off the list are found through `forked`.
    for (pid_t pid : started) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, WNOHANG);
    }
    for (pid_t pid : pids_in(home.data() / "forked")) ::kill(pid, SIGKILL);
  }

  // The fake daemon, started as the supervisor starts the real one, once it has taken up its
  // one instruction.
  pid_t start(const std::string& instruction) {
    // This replaces the plan, where the keeper's tests append to it. A test that starts a second
    // daemon must clear `starts` and report.1 first.
    std::ofstream(home.data() / "plan") << instruction << "\n";
    auto pid = spawn_daemon(kFakeVord, home.data() / "vord.log");
    if (!pid) {
      ADD_FAILURE() << pid.error();
      return -1;
    }
    started.push_back(pid.value());
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(home.data() / "report.1"); }));
    return pid.value();
  }

  TempHome home;
  std::vector<pid_t> started;
};

TEST_F(DaemonProcessTest, TheDaemonLeadsItsOwnGroupAndEndsWithTheThreadThatStartedIt) {
  pid_t pid = -1;
  // The thread ends as soon as start() returns. The daemon has to die then, although the test
  // process lives on.
  std::thread([&] { pid = start("stay"); }).join();
  ASSERT_GT(pid, 0);
  // A daemon that has already died still has its group id until waitpid collects it, so this check
  // must come first.
  EXPECT_EQ(::getpgid(pid), pid);
  int status = 0;
  ASSERT_TRUE(eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
  // Cleared before the assertions, as a failing one returns at once and the destructor would
  // signal a collected pid.
  started.clear();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(DaemonProcessTest, ShutdownEndsWhatTheDaemonForkedWithIt) {
  struct Case {
    std::string name;
    bool answers_terminate;  // otherwise it is held stopped until the deadline's kill
  };
  for (const Case& c : {Case{"ends when asked", true}, Case{"never ends by itself", false}}) {
    SCOPED_TRACE(c.name);
    // With an old report.1, start() would return too early; with an old `starts`, the new daemon
    // would count itself second and write report.2.
    std::filesystem::remove(home.data() / "report.1");
    std::filesystem::remove(home.data() / "starts");
    // The first case's child was checked gone; only this case's child counts.
    std::filesystem::remove(home.data() / "forked");
    Vord vord;
    const pid_t pid = start("fork stay");
    ASSERT_TRUE(eventually([&] { return pids_in(home.data() / "forked").size() == 1; }));
    const pid_t forked = pids_in(home.data() / "forked").back();
    if (!c.answers_terminate) ::kill(pid, SIGSTOP);
    vord.child = ChildProcess{pid, std::nullopt};

    shutdown_daemon(vord, c.answers_terminate ? 10s : 100ms, 10ms);
    // Without a status the pid stays listed, and the destructor signals and collects it.
    if (vord.child->wait_status) started.pop_back();  // collected: never signalled again
    EXPECT_TRUE(eventually([&] { return process_ended(pid) && process_ended(forked); }));
  }
}

TEST_F(DaemonProcessTest, OnlyALeftOverDaemonBesideTheAppIsStopped) {
  EXPECT_EQ(stop_stale_daemon(kFakeVord), std::nullopt) << "nobody on the socket";
  {
    UniqueFd listener = vantorel::testing::listen_unix(socket_path());
    EXPECT_EQ(stop_stale_daemon(kFakeVord), std::nullopt) << "a listener of another program";
  }

  // The fake unlinks the socket path before it binds, so a file left by the listener above can't
  // get in its way.
  const pid_t pid = start("listen");
  ASSERT_TRUE(eventually([] { return VordClient::connect().has_value(); }));
  EXPECT_EQ(stop_stale_daemon("/nonexistent/vord"), std::nullopt);
  EXPECT_FALSE(process_ended(pid));

  EXPECT_EQ(stop_stale_daemon(kFakeVord), pid);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  started.clear();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace vantorel::daemon
