#include "base/proc_stat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "base/unique_fd.h"
#include "tests/unit/daemon/test_support.h"

namespace vantorel {
namespace {

using daemon::testing::eventually;

// The bytes of `text` as a readable descriptor, the way the stat file hands them out.
UniqueFd readable_text(const std::string& text) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  if (::write(write_end.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
  return read_end;
}

TEST(ProcStatTest, ReadsTheStateParentAndGroupAfterAnyCommandName) {
  struct Case {
    std::string text;
    std::optional<ProcStat> expected;
  } cases[] = {
      {"12 (vord) S 5 6 6 0 -1", ProcStat{'S', 5, 6}},
      {"12 (a) b (c) Z 7 12 12", ProcStat{'Z', 7, 12}},
      {"12 (x)) R 1 1", ProcStat{'R', 1, 1}},
      {"12 (x) S 5", std::nullopt},
      {"12 (x) S", std::nullopt},
      {"12 (x) S -1 2", std::nullopt},
      {"12 x S 5 6", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UniqueFd fd = readable_text(c.text);
    ASSERT_TRUE(fd.valid());
    const auto stat = proc_stat_from(fd.get());
    ASSERT_EQ(stat.has_value(), c.expected.has_value());
    if (!stat) continue;
    EXPECT_EQ(stat->state, c.expected->state);
    EXPECT_EQ(stat->parent, c.expected->parent);
    EXPECT_EQ(stat->group, c.expected->group);
  }
}

TEST(ProcStatTest, AProcessIsReadLiveAndEndedAndIsNothingOnceItHasVanished) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "a) b (c");
    for (;;) ::pause();
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(eventually([&] {
    const auto stat = read_proc_stat(child);
    return stat && stat->group == child;
  }));
  auto stat = read_proc_stat(child);
  ASSERT_TRUE(stat);
  EXPECT_NE(stat->state, 'Z');
  EXPECT_EQ(stat->parent, ::getpid());

  ::kill(child, SIGKILL);
  ASSERT_TRUE(eventually([&] {
    const auto ended = read_proc_stat(child);
    return ended && ended->state == 'Z';
  }));
  // Opened while the process is there, read after it was collected: the read fails, and that is
  // an answer like any other.
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(opened.valid());
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(proc_stat_from(opened.get()));
  EXPECT_FALSE(read_proc_stat(child));
  EXPECT_FALSE(read_proc_stat(0));
}

}  // namespace
}  // namespace vantorel
