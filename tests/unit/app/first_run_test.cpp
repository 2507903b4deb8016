#include "app/first_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/unit/support/fake_shell.h"

namespace vantorel::app {
namespace {

namespace fs = std::filesystem;

class FirstRunTest : public ::testing::Test {
 protected:
  FirstRunTest() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/vantorel-first-run-XXXXXX";
    root = mkdtemp(pattern);
    // Neither directory exists yet, so the code under test has to create both levels.
    data_dir = root / "nested" / ".vantorel";
  }
  ~FirstRunTest() override { fs::remove_all(root); }

  fs::path root;
  fs::path data_dir;
  testing::FakeAutostart autostart;
};

TEST_F(FirstRunTest, TheFirstLaunchEnablesStartAtLoginAndWritesTheMarker) {
  enable_login_item_on_first_run(autostart, data_dir);
  EXPECT_TRUE(autostart.enabled);
  ASSERT_TRUE(fs::exists(data_dir / "login-item"));
  EXPECT_EQ(fs::file_size(data_dir / "login-item"), 0u);
}

TEST_F(FirstRunTest, ALaterLaunchLeavesTheUsersChoiceAlone) {
  enable_login_item_on_first_run(autostart, data_dir);
  ASSERT_TRUE(autostart.disable().ok());
  enable_login_item_on_first_run(autostart, data_dir);
  EXPECT_FALSE(autostart.enabled);
  EXPECT_EQ(autostart.enable_calls, 1);
}

TEST_F(FirstRunTest, AFailureToEnableStillWritesTheMarker) {
  autostart.failure = "no autostart directory";
  enable_login_item_on_first_run(autostart, data_dir);
  EXPECT_TRUE(fs::exists(data_dir / "login-item"));
}

// With no place for a marker, both launches count as the first, hence two enable calls.
TEST_F(FirstRunTest, AnUnwritableDataDirectoryIsIgnoredAndTriedAgainNextTime) {
  std::ofstream{root / "nested"};  // a file where the directory should be
  enable_login_item_on_first_run(autostart, data_dir);
  enable_login_item_on_first_run(autostart, data_dir);
  EXPECT_EQ(autostart.enable_calls, 2);
}

TEST_F(FirstRunTest, OnlyTheVeryFirstLaunchCountsAsFirst) {
  EXPECT_TRUE(first_launch(data_dir));
  EXPECT_TRUE(fs::exists(data_dir / "launched"));
  EXPECT_FALSE(first_launch(data_dir));
  EXPECT_FALSE(first_launch(data_dir));
}

TEST_F(FirstRunTest, ADataDirectoryFromAnEarlierVersionHasSeenALaunch) {
  enable_login_item_on_first_run(autostart, data_dir);
  EXPECT_FALSE(first_launch(data_dir)) << "login-item was written by an earlier first launch";
}

TEST_F(FirstRunTest, AMarkerThatCannotBeWrittenLeavesTheNextLaunchFirstToo) {
  std::ofstream{root / "nested"};
  EXPECT_TRUE(first_launch(data_dir));
  EXPECT_TRUE(first_launch(data_dir));
}

}  // namespace
}  // namespace vantorel::app
