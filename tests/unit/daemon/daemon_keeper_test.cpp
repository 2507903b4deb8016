#include "daemon/daemon_keeper.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "daemon/daemon_shutdown.h"
#include "daemon/stale_daemon.h"
#include "daemon/vord_client.h"
#include "tests/unit/daemon/test_support.h"
#include "tests/unit/support/unix_socket.h"

extern char** environ;

namespace vantorel::daemon {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::pids_in;
using testing::process_ended;
using testing::TempHome;

const std::filesystem::path kFakeVord = FAKE_VORD;

// The parent process id from /proc.
pid_t parent_of(pid_t pid) {
  const auto stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // The program name stands in parentheses and may itself contain spaces or a ')', so parsing
  // begins after the last one. From "42 (vord) S 17 ..." this reads the state S and the parent 17.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

class DaemonKeeperTest : public ::testing::Test {
 protected:
  DaemonKeeperTest() { std::filesystem::create_directories(home.data()); }
  ~DaemonKeeperTest() override {
    // A failed test's leftovers; the keepers take their daemons with them.
    for (pid_t pid : pids_in(home.data() / "forked")) ::kill(pid, SIGKILL);
  }

  // The fake daemon, started by `keeper` as the supervisor starts the real one, once it has taken
  // up its instruction.
  pid_t start(DaemonKeeper& keeper, const std::string& instruction) {
    // Appending gives each start its own line, as the fake's Nth start follows line N of the plan.
    std::ofstream(home.data() / "plan", std::ios::app) << instruction << "\n";
    // Counted before the start, because the fake adds itself to `starts`: with two lines there
    // already, this one will write report.3.
    const std::size_t reports = pids_in(home.data() / "starts").size() + 1;
    auto pid = keeper.start(kFakeVord, home.data() / "vord.log");
    if (!pid) {
      ADD_FAILURE() << pid.error();
      return -1;
    }
    const auto report = home.data() / ("report." + std::to_string(reports));
    // The fake renames its report into place after reading its instruction, so the file is
    // complete as soon as it exists. Children are forked later, which is why tests wait for
    // `forked` separately.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(report); }));
    return pid.value();
  }

  TempHome home;
};

TEST_F(DaemonKeeperTest, TheDaemonLeadsItsOwnGroupAndIsCollectedWithItsStatus) {
  DaemonKeeper keeper;
  const pid_t pid = start(keeper, "exit 7");
  ASSERT_GT(pid, 0);
  EXPECT_NE(parent_of(pid), ::getpid()) << "the keeper is the daemon's parent";
  std::optional<int> status;
  ASSERT_TRUE(eventually([&] {
    // The result has two layers: a failure means the daemon is not the keeper's, an empty value
    // that it is still running. The status is handed out only once, so it is saved outside the
    // lambda.
    auto collected = keeper.collect(pid);
    if (collected && collected.value()) status = collected.value();
    return status.has_value();
  }));
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 7);
  EXPECT_FALSE(keeper.collect(pid)) << "a collected daemon is no longer the keeper's";

  const auto failed = keeper.start("/nonexistent/vord", home.data() / "vord.log");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), os_error_text(ENOENT));
}

TEST_F(DaemonKeeperTest, TheExitWatchTurnsReadyOnlyOnceTheDaemonHasEnded) {
  DaemonKeeper keeper;
  const pid_t pid = start(keeper, "stay");
  // A failed start gives -1, and kill with -1 would signal every process this user may signal.
  ASSERT_GT(pid, 0);
  // The watch has to be taken while the daemon is still the keeper's; once it is collected,
  // exit_watch gives an invalid descriptor.
  const UniqueFd watch = keeper.exit_watch(pid);
  ASSERT_TRUE(watch.valid());
  EXPECT_FALSE(DaemonKeeper::has_ended(watch));
  auto running = keeper.collect(pid);
  ASSERT_TRUE(running);
  EXPECT_FALSE(running.value()) << "a running daemon is not collected";

  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return DaemonKeeper::has_ended(watch); }));
  ASSERT_TRUE(eventually([&] {
    auto collected = keeper.collect(pid);
    return collected && collected.value();
  })) << "ready means the keeper can collect it";

  EXPECT_FALSE(keeper.exit_watch(pid).valid()) << "a collected id may be someone else's";
  EXPECT_FALSE(keeper.exit_watch(::getpid()).valid()) << "not a daemon of the keeper";
  EXPECT_TRUE(DaemonKeeper::has_ended(UniqueFd())) << "without a watch, the keeper is asked";
}

TEST_F(DaemonKeeperTest, ADaemonThatEndedBeforeItsWatchWasAskedForKeepsItsStatus) {
  DaemonKeeper keeper;
  const pid_t pid = start(keeper, "exit 75");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(eventually([&] { return process_ended(pid); }));
  EXPECT_FALSE(keeper.exit_watch(pid).valid());
  auto collected = keeper.collect(pid);
  ASSERT_TRUE(collected) << collected.error();
  ASSERT_TRUE(collected.value());
  ASSERT_TRUE(WIFEXITED(*collected.value()));
  EXPECT_EQ(WEXITSTATUS(*collected.value()), 75) << "a restart request is not lost";
  EXPECT_FALSE(keeper.collect(pid)) << "and is given once";
}

TEST_F(DaemonKeeperTest, WhatAnEndedDaemonForkedEndsWhenItIsCollected) {
  DaemonKeeper keeper;
  // The "escape" child calls setsid and so leaves the daemon's process group: a signal to the
  // group would miss it.
  for (const std::string instruction : {"fork 0", "escape 0"}) {
    SCOPED_TRACE(instruction);
    // Without this the second round would find two pids and never see a size of 1.
    std::filesystem::remove(home.data() / "forked");
    const pid_t pid = start(keeper, instruction);
    ASSERT_TRUE(eventually([&] { return pids_in(home.data() / "forked").size() == 1; }));
    const pid_t forked = pids_in(home.data() / "forked").back();
    ASSERT_TRUE(eventually([&] {
      auto collected = keeper.collect(pid);
      return collected && collected.value();
    }));
    // No waiting here, unlike for the daemon itself: the forked process must be gone before
    // collect() hands out the status.
    EXPECT_TRUE(process_ended(forked)) << "gone by the time its daemon is collected";
  }
}

TEST_F(DaemonKeeperTest, TheKeeperEndingTakesEveryDaemonAndAllTheyForkedWithIt) {
  // How the keeper sees the application end however it ends: its end of the socket closes.
  std::vector<pid_t> daemons;
  {
    // The inner scope destroys the keeper while both daemons and their children still run. The
    // daemons must have ended once the destructor is through; their children are given a little
    // longer.
    DaemonKeeper keeper;
    daemons.push_back(start(keeper, "fork stay"));
    daemons.push_back(start(keeper, "escape stay"));
    ASSERT_TRUE(eventually([&] { return pids_in(home.data() / "forked").size() == 2; }));
  }
  for (pid_t pid : daemons) EXPECT_TRUE(process_ended(pid)) << "daemon " << pid;
  for (pid_t pid : pids_in(home.data() / "forked")) {
    EXPECT_TRUE(eventually([&] { return process_ended(pid); })) << "forked " << pid;
  }
}

TEST_F(DaemonKeeperTest, AKeeperThatWasKilledIsStartedAgainForTheNextDaemon) {
  DaemonKeeper keeper;
  const pid_t first = start(keeper, "fork stay");
  const pid_t escaping = start(keeper, "escape stay");
  ASSERT_TRUE(eventually([&] { return pids_in(home.data() / "forked").size() == 2; }));
  const pid_t first_keeper = parent_of(first);
  ASSERT_EQ(::kill(first_keeper, SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return process_ended(first) && process_ended(escaping); })) << "its daemons die with it";
  EXPECT_FALSE(keeper.collect(first));
  // What they forked, in their group and in a session of its own, came to this process, which
  // ended and collected it on finding the keeper gone.
  for (pid_t forked : pids_in(home.data() / "forked")) {
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(forked))) << forked;
  }

  const pid_t second = start(keeper, "stay");
  ASSERT_GT(second, 0);
  EXPECT_NE(parent_of(second), first_keeper);
  EXPECT_TRUE(process_ended(first_keeper)) << "the killed keeper was collected";
}

TEST_F(DaemonKeeperTest, ShutdownEndsWhatTheDaemonForkedWithIt) {
  struct Case {
    std::string name;
    bool answers_terminate;  // otherwise it is held stopped until the deadline's kill
  };
  for (const Case& c : {Case{"ends when asked", true}, Case{"never ends by itself", false}}) {
    SCOPED_TRACE(c.name);
    // The first case's child was checked gone; only this case's child counts.
    std::filesystem::remove(home.data() / "forked");
    // A fresh Vord for each case, and with it a fresh keeper, which ends with the round.
    Vord vord;
    const pid_t pid = start(vord.keeper, "fork stay");
    ASSERT_TRUE(eventually([&] { return pids_in(home.data() / "forked").size() == 1; }));
    const pid_t forked = pids_in(home.data() / "forked").back();
    // A stopped process leaves SIGTERM pending and doesn't act on it, so the deadline runs out.
    // SIGKILL works on it all the same.
    if (!c.answers_terminate) ::kill(pid, SIGSTOP);
    vord.child = ChildProcess{pid, std::nullopt, {}};

    // The long deadline leaves a slow machine time to end the daemon by SIGTERM; the short one is
    // waited out in full.
    shutdown_daemon(vord, c.answers_terminate ? 10s : 100ms, 10ms);
    EXPECT_TRUE(eventually([&] { return process_ended(pid) && process_ended(forked); }));
  }
}

TEST_F(DaemonKeeperTest, OnlyALeftOverDaemonBesideTheAppIsStopped) {
  EXPECT_EQ(stop_stale_daemon(kFakeVord), std::nullopt) << "nobody on the socket";
  {
    // The listener is this test process, whose executable is not the fake daemon. The socket alone
    // must not be enough to get a process stopped.
    UniqueFd listener = vantorel::testing::listen_unix(socket_path());
    EXPECT_EQ(stop_stale_daemon(kFakeVord), std::nullopt) << "a listener of another program";
  }

  // Started as an earlier run of the application would have: not one of ours.
  std::ofstream(home.data() / "plan") << "listen\n";
  const std::string program = kFakeVord.native();
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // The fake never accepts, but a connection succeeds as soon as it listens, because the kernel
  // queues it.
  ASSERT_TRUE(eventually([] { return VordClient::connect().has_value(); }));
  // The right socket but another program path: the daemon must be left alone.
  EXPECT_EQ(stop_stale_daemon("/nonexistent/vord"), std::nullopt);
  EXPECT_FALSE(process_ended(pid));

  EXPECT_EQ(stop_stale_daemon(kFakeVord), pid);
  int status = 0;
  // The test spawned this process itself, so it has to collect it. SIGTERM as the ending signal
  // shows that it was asked to end and not killed outright.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace vantorel::daemon
