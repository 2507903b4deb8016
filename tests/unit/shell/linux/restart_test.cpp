// Starting the program anew: which file is started, how soon, and what the old image leaves behind.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/proc_stat.h"
#include "shell/linux/exec_hygiene.h"
#include "shell/linux/program_path.h"
#include "tests/unit/support/temp_home.h"

namespace vantorel::shell::linux_os {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An installed layout under a temporary prefix: lib/vantorel/vantorel and bin/vantorel linking to it.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix() / "lib/vantorel");
    fs::create_directories(prefix() / "bin");
    write_program(real());
    fs::create_symlink("../lib/vantorel/vantorel", prefix() / "bin/vantorel");
  }
  static void write_program(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  fs::path prefix() const { return home_.path() / "usr"; }
  fs::path real() const { return prefix() / "lib/vantorel/vantorel"; }

  testing::TempHome home_;
};

TEST_F(Installed, ThePathIsResolvedThroughLinksAndTheLinkInBinIsThePublicName) {
  const fs::path elsewhere = home_.path() / "my-vantorel";
  fs::create_symlink(prefix() / "bin/vantorel", elsewhere);
  for (const fs::path& launched : {real(), prefix() / "bin/vantorel", elsewhere}) {
    auto path = resolve_program_path(launched);
    ASSERT_TRUE(path) << launched;
    EXPECT_EQ(path->real, real()) << launched;
    EXPECT_EQ(path->public_name, prefix() / "bin/vantorel") << launched;
  }
}

TEST_F(Installed, WithoutALinkInBinThePublicNameIsTheProgramItself) {
  fs::remove(prefix() / "bin/vantorel");
  write_program(prefix() / "bin/vantorel");  // another program of the same name
  auto path = resolve_program_path(real());
  ASSERT_TRUE(path);
  EXPECT_EQ(path->public_name, real());
  EXPECT_FALSE(resolve_program_path(prefix() / "nothing-here"));
}

TEST_F(Installed, ARestartStartsTheFileInstalledNowOrFallsBackToThePublicName) {
  const ProgramPath path = *resolve_program_path(real());
  // An upgrade writes the new file beside the old one and renames it over it.
  write_program(real().string() + ".new");
  fs::rename(real().string() + ".new", real());
  EXPECT_EQ(program_to_restart(path), real());

  fs::remove(real());
  fs::create_symlink(prefix() / "lib/vantorel/moved", prefix() / "bin/vantorel.tmp");
  fs::rename(prefix() / "bin/vantorel.tmp", prefix() / "bin/vantorel");
  write_program(prefix() / "lib/vantorel/moved");
  EXPECT_EQ(program_to_restart(path), prefix() / "bin/vantorel");

  fs::remove(prefix() / "lib/vantorel/moved");
  EXPECT_FALSE(program_to_restart(path)) << "a dangling link is no program";
}

TEST(ExecHygiene, EveryDescriptorAboveTheStandardOnesIsClosedOnExec) {
  const int plain = ::open("/dev/null", O_RDONLY);
  const int high = ::fcntl(plain, F_DUPFD, 200);
  ASSERT_GE(plain, 3);
  ASSERT_EQ(::fcntl(plain, F_GETFD) & FD_CLOEXEC, 0);
  const int standard_out = ::fcntl(1, F_GETFD);
  close_on_exec_from(3);
  EXPECT_NE(::fcntl(plain, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(high, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(::fcntl(1, F_GETFD), standard_out) << "the standard streams stay";
  ::close(plain);
  ::close(high);
}

// A child that ignores SIGTERM, one that ends on it, and one that has already ended unreaped: all
// are gone and reaped afterwards.
TEST(ExecHygiene, EveryChildIsEndedAndReaped) {
  auto spawn = [](bool stubborn, bool at_once) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (stubborn) ::signal(SIGTERM, SIG_IGN);
      if (!at_once) ::pause();
      ::_exit(0);
    }
    return pid;
  };
  const pid_t children[] = {spawn(true, false), spawn(false, false), spawn(false, true)};
  for (pid_t pid : children) ASSERT_GT(pid, 0);
  EXPECT_EQ(own_children().size(), 3u);

  end_children(milliseconds(300));
  EXPECT_TRUE(own_children().empty());
  for (pid_t pid : children) {
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << pid;
    EXPECT_EQ(errno, ECHILD) << "already reaped: " << pid;
  }
}

TEST(ExecHygiene, TheNewEnvironmentSetsOneVariableAndKeepsTheRest) {
  struct Case {
    std::vector<std::string> before;
    std::vector<std::string> after;
  } cases[] = {
      {{"HOME=/h", "PATH=/bin"}, {"HOME=/h", "PATH=/bin", "V=2"}},
      {{"V=1", "HOME=/h"}, {"HOME=/h", "V=2"}},
      {{"VV=1", "V", "V=", "HOME=/h"}, {"VV=1", "V", "HOME=/h", "V=2"}},
      {{}, {"V=2"}},
  };
  for (auto& c : cases) {
    std::vector<char*> environment;
    for (std::string& variable : c.before) environment.push_back(variable.data());
    environment.push_back(nullptr);
    EXPECT_EQ(environment_with(environment.data(), "V", "2"), c.after);
  }
  EXPECT_EQ(environment_with(nullptr, "V", ""), std::vector<std::string>{"V="});
}

// The lines of /proc/self/status of a program this process's child executes after `before`.
std::string status_after_exec(void (*before)()) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    before();
    ::dup2(out[1], 1);
    ::execl("/bin/cat", "cat", "/proc/self/status", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (text.empty()) ADD_FAILURE() << "the child ended with status " << status << " before its exec";
  return text;
}

// The signal set a /proc status line shows in hex, such as "SigPnd:\t0000000000000001".
unsigned long long signal_field(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return ~0ull;
  return std::stoull(status.substr(at + name.size() + 2), nullptr, 16);
}

TEST(ExecHygiene, AQuitSignalDuringARestartIsKeptForTheNextImage) {
  // A quit taken by any thread once the restart holds the signals is still pending after the exec.
  const std::string status = status_after_exec([] {
    // A thread started before the restart, as the app's own are, does not block the signal.
    std::atomic<bool> held{false};
    std::thread other([&held] {
      while (!held) std::this_thread::yield();
      ::kill(::getpid(), SIGHUP);
    });
    catch_quit_signals();
    hold_quit_signals();
    held = true;
    other.join();
    if (!quit_signal_pending() || !quit_caught()) ::_exit(1);
  });
  const unsigned long long hangup = 1ull << (SIGHUP - 1);
  EXPECT_EQ(signal_field(status, "SigPnd") | signal_field(status, "ShdPnd"), hangup) << status;
  EXPECT_EQ(signal_field(status, "SigBlk") & hangup, hangup) << "still blocked, so no default action ends it";
}

TEST(ExecHygiene, TheFirstArgumentIsReadBackAsStarted) {
  EXPECT_FALSE(own_argv0().empty());
  EXPECT_EQ(fs::path(own_argv0()).filename(), "shell_restart_test");
}

}  // namespace
}  // namespace vantorel::shell::linux_os
