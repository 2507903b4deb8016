#include "shell/core/restart_backoff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel::shell::core {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RestartBackoff, QuickRestartsWaitLongerAndLongerUpToAMinuteAndAQuietSpellResets) {
  std::optional<RestartHistory> history;
  milliseconds now = seconds(1000);
  const milliseconds expected[] = {seconds(0),  seconds(1),  seconds(2),  seconds(4),  seconds(8),
                                   seconds(16), seconds(32), seconds(60), seconds(60), seconds(60)};
  for (milliseconds delay : expected) {
    history = next_restart(history, now);
    EXPECT_EQ(restart_delay(*history), delay) << "restart " << history->quick;
    now += restart_delay(*history) + seconds(1);  // the daemon asks again as soon as it runs
  }
  history = next_restart(history, now + kQuickRestart);
  EXPECT_EQ(restart_delay(*history), milliseconds(0)) << "after a quiet spell";
  history = next_restart(RestartHistory{5, now + seconds(10)}, now);
  EXPECT_EQ(restart_delay(*history), milliseconds(0)) << "a history from the future is not trusted";
}

TEST(RestartBackoff, TheHistoryCrossesTheExecAsTextAndBadTextIsIgnored) {
  const RestartHistory history{3, milliseconds(123456789)};
  auto decoded = decode_history(encode_history(history));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->quick, 3);
  EXPECT_EQ(decoded->last, history.last);
  for (const char* bad : {"", ":", "3:", ":5", "3", "-1:5", "3:-5", "3:5x", "x:5", "3:5:6", "99999999999:1"}) {
    EXPECT_FALSE(decode_history(bad)) << bad;
  }

  constexpr char kVariable[] = "APP_RESTART_HISTORY";
  ::setenv(kVariable, "2:500", 1);
  auto taken = take_restart_history(kVariable);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->quick, 2);
  EXPECT_EQ(std::getenv(kVariable), nullptr) << "no child inherits it";
  EXPECT_FALSE(take_restart_history(kVariable));
}

}  // namespace
}  // namespace vantorel::shell::core
