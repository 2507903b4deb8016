#include "daemon/supervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "daemon/daemon_shutdown.h"
#include "daemon/vord_client.h"
#include "tests/unit/daemon/test_support.h"

extern char** environ;

namespace vantorel::daemon {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_file;
using testing::TempHome;

const std::filesystem::path kFakeVord = FAKE_VORD;

// Quick pauses, each of its own length, so a test can tell which one was taken.
SupervisorTiming fast_timing() {
  return {.failed_start_pause = 20ms, .restart_pause = 20ms, .quick_restart_pause = 20ms, .watch_interval = 10ms};
}

// A supervisor on its own thread. Everything the thread uses is shared, so a test that fails
// while the thread still sleeps can leave it behind safely.
class RunningSupervisor {
 public:
  // `before_start` sees the shared state before the thread runs.
  RunningSupervisor(std::optional<std::filesystem::path> program, SupervisorTiming timing,
                    const std::function<void(Vord&)>& before_start = {})
      : state_(std::make_shared<State>()) {
    if (before_start) before_start(state_->vord);
    thread_ = std::thread([state = state_, program, timing] {
      DaemonSupervisor supervisor(
          state->vord, [state] { ++state->restarts; }, program, timing);
      supervisor.run();
      state->returned = true;
    });
  }
  ~RunningSupervisor() {
    if (thread_.joinable()) stop();
  }

  Vord& vord() { return state_->vord; }
  int restarts() const { return state_->restarts; }
  bool returned() const { return state_->returned; }

  std::optional<pid_t> child_pid() {
    std::lock_guard lock(state_->vord.child_mutex);
    if (!state_->vord.child) return std::nullopt;
    return state_->vord.child->pid;
  }

  // Waits for the thread to return on its own (it is not asked to).
  bool wait_returned() {
    if (!eventually([this] { return returned(); })) return false;
    thread_.join();
    return true;
  }

  // The application's exit: the daemon shutdown, then the thread must return.
  bool stop() {
    shutdown_daemon(state_->vord, 10s, 10ms);
    if (wait_returned()) return true;
    thread_.detach();
    return false;
  }

 private:
  struct State {
    Vord vord;
    std::atomic<int> restarts{0};
    std::atomic<bool> returned{false};
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Sends what this process writes to standard error into a file while it lives.
class CapturedStderr {
 public:
  explicit CapturedStderr(std::filesystem::path file) : file_(std::move(file)) {
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream text(read_file(file_).value_or(""));
    for (std::string line; std::getline(text, line);) result.push_back(line);
    return result;
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

class SupervisorTest : public ::testing::Test {
 protected:
  SupervisorTest() { std::filesystem::create_directories(home.data()); }

  void plan(const std::string& lines) { std::ofstream(home.data() / "plan") << lines; }

  int starts() const {
    std::istringstream text(read_file(home.data() / "starts").value_or(""));
    int count = 0;
    for (std::string line; std::getline(text, line);) ++count;
    return count;
  }

  std::vector<pid_t> started_pids() const {
    std::istringstream text(read_file(home.data() / "starts").value_or(""));
    std::vector<pid_t> pids;
    for (pid_t pid; text >> pid;) pids.push_back(pid);
    return pids;
  }

  std::string report(int start) {
    const auto path = home.data() / ("report." + std::to_string(start));
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(path); })) << path;
    return read_file(path).value_or("");
  }

  std::string log() const { return read_file(home.data() / "vord.log").value_or(""); }

  TempHome home;
};

TEST_F(SupervisorTest, AFailedStartIsReportedAndTriedAgain) {
  CapturedStderr stderr_file(home.path() / "stderr");
  // Without a program given, the daemon is "vord" beside this test's executable: there is none.
  RunningSupervisor supervisor(std::nullopt, fast_timing());
  ASSERT_TRUE(eventually([&] { return stderr_file.lines().size() >= 3; }));
  ASSERT_TRUE(supervisor.stop());

  std::error_code error;
  const auto own = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string expected =
      "couldn't start vord (" + own.parent_path().native() + "/vord): No such file or directory (os error 2)";
  for (const auto& line : stderr_file.lines()) EXPECT_EQ(line, expected);
  EXPECT_EQ(starts(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(home.data()));
}

TEST_F(SupervisorTest, AProgramThatCannotBeRunGivesItsOsError) {
  const auto program = home.path() / "vord";
  std::ofstream(program) << "not a program\n";
  ::chmod(program.c_str(), 0644);
  CapturedStderr stderr_file(home.path() / "stderr");
  RunningSupervisor supervisor(program, fast_timing());
  ASSERT_TRUE(eventually([&] { return !stderr_file.lines().empty(); }));
  ASSERT_TRUE(supervisor.stop());
  EXPECT_EQ(stderr_file.lines().front(),
            "couldn't start vord (" + program.native() + "): Permission denied (os error 13)");
}

// The lines the application itself added to vord.log, without their time stamps.
std::vector<std::string> own_log_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) {
    const std::size_t at = line.find(" vantorel: ");
    if (at == 20 && line[19] == 'Z') lines.push_back(line.substr(at + 11));
  }
  return lines;
}

struct UnstartableCase {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // puts the bad program in place
  const char* summary_start;
  const char* error;
};

class UnstartableDaemonTest : public SupervisorTest, public ::testing::WithParamInterface<UnstartableCase> {};

TEST_P(UnstartableDaemonTest, IsShownLoggedOnceAndOverOnceADaemonStarts) {
  const auto program = home.path() / "bin" / "vord";
  std::filesystem::create_directories(program.parent_path());
  GetParam().make(program);
  std::ofstream(home.data() / "vord.log") << "from before\n";
  CapturedStderr stderr_file(home.path() / "stderr");
  SupervisorTiming timing = fast_timing();
  timing.quick_end = 24h;  // only the start itself can end the problem
  RunningSupervisor supervisor(program, timing);
  ASSERT_TRUE(eventually([&] { return stderr_file.lines().size() >= 3; })) << "tried again";

  const auto problem = supervisor.vord().start_problem.current();
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->summary.starts_with(GetParam().summary_start)) << problem->summary;
  EXPECT_NE(problem->detail.find(program.native()), std::string::npos) << "where it was looked for";
  EXPECT_EQ(problem->log, "~/.vantorel/vord.log");
  const std::string line = "couldn't start vord (" + program.native() + "): " + GetParam().error;
  EXPECT_EQ(own_log_lines(log()), std::vector<std::string>{line}) << "once, however often it fails";
  EXPECT_TRUE(log().starts_with("from before\n")) << "appended to";

  plan("stay\n");
  // Put in place at once, so that no try finds half a program.
  std::filesystem::copy_file(kFakeVord, program.native() + ".new");
  std::filesystem::rename(program.native() + ".new", program);
  report(1);
  EXPECT_TRUE(eventually([&] { return !supervisor.vord().start_problem.current(); }))
      << "over as soon as a daemon starts";
  ASSERT_TRUE(supervisor.stop());
}

INSTANTIATE_TEST_SUITE_P(Programs, UnstartableDaemonTest,
                         ::testing::Values(UnstartableCase{"Missing", [](const std::filesystem::path&) {},
                                                           "vord is missing from ",
                                                           "No such file or directory (os error 2)"},
                                           UnstartableCase{"NotExecutable",
                                                           [](const std::filesystem::path& program) {
                                                             std::ofstream(program) << "not a program\n";
                                                             ::chmod(program.c_str(), 0644);
                                                           },
                                                           "vord in ", "Permission denied (os error 13)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupervisorTest, ADaemonThatKeepsEndingAtOnceIsShownUntilOneLasts) {
  plan("exit 1\nexit 1\nexit 1\nexit 1\nsignal\nstay\n");
  SupervisorTiming timing = fast_timing();
  timing.quick_end = 1s;
  CapturedStderr stderr_file(home.path() / "stderr");
  RunningSupervisor supervisor(kFakeVord, timing);
  report(5);
  ASSERT_TRUE(eventually([&] { return supervisor.vord().start_problem.current().has_value(); }));
  EXPECT_EQ(supervisor.vord().start_problem.current()->summary, "vord stops right after it starts");

  report(6);
  ASSERT_TRUE(eventually([&] { return !supervisor.vord().start_problem.current(); })) << "the sixth daemon stays";
  const std::string prefix = "vord (" + kFakeVord.native() + ") ended ";
  EXPECT_EQ(own_log_lines(log()),
            (std::vector<std::string>{
                prefix + "3 times in a row right after its start, the last time with exit status 1",
                prefix + "5 times in a row right after its start, the last time with signal 9 (Killed)"}))
      << "a line when it begins and when its reason changes";
  EXPECT_EQ(stderr_file.lines().size(), 2u);
  ASSERT_TRUE(supervisor.stop());
}

TEST_F(SupervisorTest, TwoQuickEndsOrEndsAfterALongRunAreNoProblem) {
  plan("exit 1\nexit 1\nstay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(3);
  ASSERT_TRUE(supervisor.stop());
  EXPECT_TRUE(own_log_lines(log()).empty());

  plan("exit 1\n");
  SupervisorTiming timing = fast_timing();
  timing.quick_end = 0ms;  // every daemon counts as having lasted
  RunningSupervisor lasting(kFakeVord, timing);
  (void)report(8);  // its fifth start
  ASSERT_TRUE(lasting.stop());
  EXPECT_FALSE(lasting.vord().start_problem.current());
  EXPECT_TRUE(own_log_lines(log()).empty());
}

TEST_F(SupervisorTest, TheDaemonGetsOnlyItsThreeStreamsAndDefaultSignals) {
  // Descriptors without close-on-exec, an ignored signal and a blocked one: none may reach it.
  const int stray = ::open("/dev/null", O_RDONLY);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);  // the supervisor thread inherits this mask

  plan("stay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  const std::string text = report(1);
  ASSERT_TRUE(supervisor.stop());
  ::signal(SIGPIPE, SIG_DFL);
  ::close(stray);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  const std::string log_path = (home.data() / "vord.log").native();
  EXPECT_EQ(text.substr(0, text.find("SigBlk")), "fd 0 /dev/null\nfd 1 " + log_path + "\nfd 2 " + log_path + "\n");
  EXPECT_NE(text.find("\narg run\narg --app\n"), std::string::npos) << text;
  // The C library keeps its own two real-time signals (32 and 33) ignored across a spawn; every
  // ordinary signal must be back to its default.
  const auto mask = [&](const std::string& name) {
    const std::size_t at = text.find(name + ":\t");
    return std::stoull(text.substr(at + name.size() + 2, 16), nullptr, 16);
  };
  EXPECT_EQ(mask("SigBlk"), 0u);
  EXPECT_EQ(mask("SigIgn") & 0x7FFFFFFFu, 0u) << text;
}

TEST_F(SupervisorTest, TheDaemonIsStartedAgainAfterEveryKindOfEnd) {
  ::unlink((home.data() / "vord.log").c_str());
  const mode_t mask = ::umask(022);
  plan("exit 0\nexit 1\nsignal\nexit 75\nstay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(5);
  EXPECT_TRUE(supervisor.child_pid());
  ASSERT_TRUE(supervisor.stop());
  ::umask(mask);

  EXPECT_EQ(starts(), 5);
  EXPECT_EQ(supervisor.restarts(), 0);
  struct stat info {};
  ASSERT_EQ(::stat((home.data() / "vord.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "created 0666 before the umask";
}

TEST_F(SupervisorTest, ExitStatus75WithoutTheMarkerTakesTheShortPause) {
  plan("exit 75\nstay\n");
  SupervisorTiming timing = fast_timing();
  timing.restart_pause = 24h;  // a test that took this pause would never see the second start
  RunningSupervisor supervisor(kFakeVord, timing);
  report(2);
  ASSERT_TRUE(supervisor.stop());
  EXPECT_EQ(supervisor.restarts(), 0);
}

TEST_F(SupervisorTest, OtherEndsTakeTheLongPause) {
  plan("exit 1\nstay\n");
  SupervisorTiming timing = fast_timing();
  timing.quick_restart_pause = 24h;
  RunningSupervisor supervisor(kFakeVord, timing);
  report(2);
  ASSERT_TRUE(supervisor.stop());
}

TEST_F(SupervisorTest, TheRestartMarkerWithStatus75RestartsTheApplication) {
  plan("marker 75\nstay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  ASSERT_TRUE(supervisor.wait_returned()) << "the supervisor hands over and returns";
  EXPECT_EQ(supervisor.restarts(), 1);
  EXPECT_FALSE(std::filesystem::exists(home.data() / "restart-app"));
  EXPECT_EQ(starts(), 1) << "the new application starts the next daemon";
  EXPECT_FALSE(supervisor.child_pid());
}

TEST_F(SupervisorTest, TheMarkerAloneRestartsNothing) {
  plan("marker 1\nstay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(2);
  ASSERT_TRUE(supervisor.stop());
  EXPECT_EQ(supervisor.restarts(), 0);
}

TEST_F(SupervisorTest, TheLogIsAppendedToAcrossRestarts) {
  std::ofstream(home.data() / "vord.log") << "from before\n";
  plan("exit 0\nexit 0\nstay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(3);
  ASSERT_TRUE(eventually([&] { return log().find("err 3\n") != std::string::npos; }));
  ASSERT_TRUE(supervisor.stop());
  EXPECT_EQ(log(), "from before\nout 1\nerr 1\nout 2\nerr 2\nout 3\nerr 3\n");
}

TEST_F(SupervisorTest, QuittingWhileTheDaemonRunsStartsNoOther) {
  plan("stay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(1);
  ASSERT_TRUE(supervisor.stop());
  EXPECT_EQ(starts(), 1);
  EXPECT_FALSE(supervisor.child_pid());
}

TEST_F(SupervisorTest, QuittingRightBeforeADaemonIsRecordedLeavesNoDaemonBehind) {
  // The shutdown finds no daemon while the supervisor is about to start one: the supervisor
  // must not go on to start a daemon that nobody will ever stop.
  plan("stay\n");
  std::unique_lock<std::mutex> lock;
  RunningSupervisor supervisor(kFakeVord, fast_timing(),
                               [&](Vord& vord) { lock = std::unique_lock(vord.child_mutex); });
  (void)eventually([&] { return starts() > 0; }, 1s);  // with the lock held, none may start
  supervisor.vord().quitting = true;
  lock.unlock();
  ASSERT_TRUE(supervisor.wait_returned());
  for (pid_t pid : started_pids()) {
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)))
        << "daemon " << pid << " outlives the application";
    ::kill(pid, SIGKILL);
  }
  EXPECT_EQ(starts(), 0);
}

TEST_F(SupervisorTest, QuittingDuringThePauseAfterAFailedStartStartsNothing) {
  const auto program = home.path() / "vord";
  CapturedStderr stderr_file(home.path() / "stderr");
  SupervisorTiming timing = fast_timing();
  timing.failed_start_pause = 2s;
  RunningSupervisor supervisor(program, timing);
  ASSERT_TRUE(eventually([&] { return !stderr_file.lines().empty(); }));
  // The program is there now; only the quitting flag keeps the next try from starting it.
  std::filesystem::copy_file(kFakeVord, program);
  plan("stay\n");
  supervisor.vord().quitting = true;
  ASSERT_TRUE(supervisor.wait_returned());
  EXPECT_EQ(starts(), 0);
}

TEST_F(SupervisorTest, WhatAnEndedDaemonForkedEndsBeforeTheNextStarts) {
  plan("fork 0\nescape 3\nstay\n");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(3);
  const auto forked = testing::pids_in(home.data() / "forked");
  ASSERT_EQ(forked.size(), 2u);
  for (pid_t pid : forked) EXPECT_TRUE(testing::process_ended(pid)) << pid;
  ASSERT_TRUE(supervisor.stop());
}

TEST_F(SupervisorTest, ADaemonLeftByAnEarlierRunIsStoppedBeforeOursStarts) {
  plan("listen\nstay\n");
  pid_t stale = -1;
  {
    // Started as an earlier run of the application would have: not a child of the supervisor.
    const std::string program = kFakeVord.native();
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&stale, program.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(eventually([] { return VordClient::connect().has_value(); }));
  }
  CapturedStderr captured(home.path() / "stderr");
  RunningSupervisor supervisor(kFakeVord, fast_timing());
  report(2);
  int status = 0;
  EXPECT_EQ(::waitpid(stale, &status, WNOHANG), stale) << "the earlier daemon has ended";
  EXPECT_EQ(captured.lines(), std::vector<std::string>{"stopped vord (pid " + std::to_string(stale) +
                                                       ") left running by an earlier run"});
  ASSERT_TRUE(supervisor.stop());
}

TEST_F(SupervisorTest, RestartsLeaveNoDescriptorsAndNoZombiesBehind) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "exit 0\n";
  plan(lines + "stay\n");
  int before = 0;
  RunningSupervisor supervisor(kFakeVord, fast_timing(), [&](Vord&) { before = testing::open_descriptor_count(); });
  report(21);
  // The running daemon's exit watch, where the system gives one, is the one descriptor more.
  const auto watches = [&] {
    std::lock_guard lock(supervisor.vord().child_mutex);
    return supervisor.vord().child && supervisor.vord().child->exit_watch.valid() ? 1 : 0;
  };
  EXPECT_TRUE(eventually([&] { return testing::open_descriptor_count() == before + watches(); }))
      << testing::open_descriptor_count() << " open descriptors, " << before << " before";

  const auto pids = started_pids();
  ASSERT_EQ(pids.size(), 21u);
  for (std::size_t i = 0; i + 1 < pids.size(); ++i) {
    const auto stat = read_file("/proc/" + std::to_string(pids[i]) + "/stat");
    if (!stat) continue;  // gone: collected
    const std::size_t paren = stat->rfind(')');
    EXPECT_NE(stat->substr(paren + 2, 1), "Z") << "daemon " << pids[i] << " was never collected";
  }
  ASSERT_TRUE(supervisor.stop());
  EXPECT_EQ(testing::open_descriptor_count(), before - 1) << "the keeper's channel closed too";
}

}  // namespace
}  // namespace vantorel::daemon
