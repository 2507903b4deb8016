#include "daemon/daemon_shutdown.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/unit/daemon/test_support.h"

extern char** environ;

namespace vantorel::daemon {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_file;
using testing::TempHome;

class DaemonShutdownTest : public ::testing::Test {
 protected:
  DaemonShutdownTest() { std::filesystem::create_directories(home.data()); }
  // Starts the fake daemon as the supervisor does, with one instruction, and waits until it has
  // taken it up. The keeper ends whatever a failed test left running.
  void start(const std::string& instruction) {
    std::ofstream(home.data() / "plan") << instruction << "\n";
    auto started = vord.keeper.start(FAKE_VORD, home.data() / "vord.log");
    ASSERT_TRUE(started) << started.error();
    pid = started.value();
    vord.child = ChildProcess{pid, std::nullopt, {}};
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home.data() / "report.1"); }));
  }

  bool is_zombie() const {
    const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // Reads the one-letter state after the last ')'. A process that is gone has no file and counts
    // as no zombie.
    return stat && stat->substr(stat->rfind(')') + 2, 1) == "Z";
  }

  TempHome home;
  // Declared after home and so destroyed before it: the keeper and its daemon end while the home
  // still exists.
  Vord vord;
  pid_t pid = -1;
};

TEST_F(DaemonShutdownTest, WithoutADaemonItOnlyMarksQuitting) {
  shutdown_daemon(vord);
  EXPECT_TRUE(vord.quitting);
  EXPECT_FALSE(vord.child);
}

TEST_F(DaemonShutdownTest, ADaemonThatHonoursTheTerminateRequestIsCollected) {
  start("stay");
  shutdown_daemon(vord, 20s, 10ms);
  EXPECT_TRUE(vord.quitting);
  ASSERT_TRUE(vord.child);
  ASSERT_TRUE(vord.child->wait_status) << "collected within the deadline";
  EXPECT_TRUE(WIFSIGNALED(*vord.child->wait_status));
  EXPECT_EQ(WTERMSIG(*vord.child->wait_status), SIGTERM);
}

TEST_F(DaemonShutdownTest, ADaemonThatIgnoresItIsKilledAfterTheDeadline) {
  start("stubborn");
  shutdown_daemon(vord, 300ms, 10ms);
  // The fake adds a line for each SIGTERM, so this also shows that exactly one was sent.
  EXPECT_EQ(read_file(home.data() / "terms"), "term\n") << "the terminate request came first";
  ASSERT_TRUE(vord.child) << "the handle stays";
  // An empty status tells this end from the one within the deadline.
  EXPECT_FALSE(vord.child->wait_status);
  EXPECT_TRUE(testing::process_ended(pid)) << "killed and collected by the keeper";
}

TEST_F(DaemonShutdownTest, ADaemonThatHadAlreadyEndedIsCollectedAsItEnded) {
  start("exit 3");
  // Waiting for the zombie makes sure that the exit, and not the shutdown's signal, ended the
  // daemon. Otherwise the status could be SIGTERM instead of 3.
  ASSERT_TRUE(eventually([&] { return is_zombie(); }));
  shutdown_daemon(vord, 20s, 10ms);
  ASSERT_TRUE(vord.child->wait_status);
  EXPECT_TRUE(WIFEXITED(*vord.child->wait_status));
  EXPECT_EQ(WEXITSTATUS(*vord.child->wait_status), 3);
}

TEST_F(DaemonShutdownTest, AnAlreadyCollectedDaemonIsNeverSignalledAgain) {
  // Its process id may belong to another process by now: here, a living one of this test's own.
  const std::string program = FAKE_VORD;
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  std::ofstream(home.data() / "plan") << "stay\n";
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home.data() / "report.1"); }));
  // A status of 0 is still a status: the optional holds a value, which marks the daemon as
  // collected.
  vord.child = ChildProcess{pid, 0, {}};
  shutdown_daemon(vord, 20s, 10ms);
  // With WNOHANG, 0 means the child exists and has not ended; its pid would mean that it has. No
  // keeper knows this process, so the test ends it itself.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the process must still be running";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace vantorel::daemon
