#include "daemon/start_problem.h"

#include <gtest/gtest.h>

#include "daemon/status_poller.h"
#include "daemon/utf8.h"
#include "tests/unit/daemon/test_support.h"

namespace vantorel::daemon {
namespace {

using nlohmann::json;
using testing::TempHome;

TEST(StartProblemTest, OnlyTheStandInForAnUnreachableDaemonBecomesTheProblem) {
  const StartProblem problem{"vord is missing from /opt/x", "nothing at /opt/x/vord", "~/.vantorel/vord.log"};
  const json shown = status_with_problem(substitute_status(), problem);
  EXPECT_EQ(shown,
            (json{{"state", "unavailable"},
                  {"activity", json::array()},
                  {"problem", {{"summary", problem.summary}, {"detail", problem.detail}, {"log", problem.log}}}}));

  const json answered{{"state", "starting"}, {"activity", json::array()}, {"name", "n"}};
  const json idle{{"state", "idle"}, {"activity", json::array()}};
  for (const json& record : {answered, idle}) {
    EXPECT_EQ(status_with_problem(record, problem), record) << "the daemon answered";
  }
  EXPECT_EQ(status_with_problem(substitute_status(), std::nullopt), substitute_status());
}

TEST(StartProblemTest, TextsNameTheProgramAndTheLogAsThePersonTypesThem) {
  TempHome home;
  const auto log = home.data() / "vord.log";

  const auto unknown = failed_start_problem({}, "No such file or directory (os error 2)", log);
  EXPECT_EQ(unknown.summary, "vord couldn't be found");
  EXPECT_EQ(unknown.log, "~/.vantorel/vord.log");

  // Paths are bytes: what reaches the tray and the pages stays valid UTF-8.
  const std::filesystem::path odd = home.path() / "b\xff" / "vord";
  const auto missing = failed_start_problem(odd, "No such file or directory (os error 2)", "/var/log/vord.log");
  EXPECT_TRUE(missing.summary.starts_with("vord is missing from " + home.path().native() + "/b"));
  for (const auto* text : {&missing.summary, &missing.detail, &missing.log}) {
    EXPECT_TRUE(is_valid_utf8(*text)) << *text;
  }
  EXPECT_EQ(missing.log, "/var/log/vord.log") << "outside the home it is shown whole";

  const auto runnable = home.path() / "vord";
  std::filesystem::copy_file("/bin/true", runnable);
  const auto other = failed_start_problem(runnable, "Exec format error (os error 8)", log);
  EXPECT_EQ(other.summary, "vord couldn't be started");
  EXPECT_NE(other.detail.find("Exec format error (os error 8)"), std::string::npos) << other.detail;

  const auto ending = quick_end_problem(runnable, "exit status 1", log);
  EXPECT_NE(ending.detail.find("exit status 1"), std::string::npos) << ending.detail;
}

}  // namespace
}  // namespace vantorel::daemon
