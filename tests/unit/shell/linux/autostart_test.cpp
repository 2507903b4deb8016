// Start at login as an XDG autostart entry: written, read back and removed under a temporary
// configuration directory.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/linux/autostart_xdg.h"

namespace vantorel::shell::linux_os {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vantorel-autostart-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(Autostart, EnableWritesAnEntryForTheProgramAndDisableRemovesIt) {
  const fs::path program = "/usr/bin/vantorel";
  XdgAutostart autostart("vantorel", program);
  const fs::path entry = root_ / "config" / "autostart" / "vantorel.desktop";
  ASSERT_EQ(autostart.entry_path().value(), entry);

  ASSERT_FALSE(autostart.is_enabled().value());
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled().value());
  const std::string text = read(entry);
  EXPECT_EQ(text, autostart_entry("vantorel", program.string()));
  EXPECT_NE(text.find("\nExec=/usr/bin/vantorel\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTryExec=/usr/bin/vantorel\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=vantorel\n"), std::string::npos) << text;

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(autostart.is_enabled().value());
  EXPECT_TRUE(autostart.disable().ok()) << "disabling twice is not an error";
  EXPECT_TRUE(fs::is_empty(entry.parent_path())) << "no temporary file is left behind";
}

TEST_F(Autostart, TryExecNamesTheSameFileAsExecForAnyPath) {
  for (const char* path : {"/opt/vantorel/vantorel", "/home/a b/100% $x/vantorel", "/tmp/back\\slash\\vantorel",
                           "/tmp/new\nline/vantorel"}) {
    XdgAutostart autostart("vantorel", fs::path(path));
    ASSERT_TRUE(autostart.enable().ok()) << path;
    GKeyFile* entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(entry, autostart.entry_path().value().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* try_exec = g_key_file_get_string(entry, "Desktop Entry", "TryExec", nullptr);
    EXPECT_STREQ(try_exec, path) << "read back as a launcher reads it";
    g_free(try_exec);
    g_key_file_free(entry);
  }
}

TEST_F(Autostart, AnEntryTheUserHidIsOff) {
  XdgAutostart autostart("vantorel", "/usr/bin/vantorel");
  ASSERT_TRUE(autostart.enable().ok());
  std::ofstream(autostart.entry_path().value(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(autostart.is_enabled().value());
}

TEST_F(Autostart, WithoutXdgConfigHomeTheEntryGoesUnderHome) {
  unsetenv("XDG_CONFIG_HOME");
  XdgAutostart autostart("vantorel", "/usr/bin/vantorel");
  EXPECT_EQ(autostart.entry_path().value(), root_ / "home" / ".config" / "autostart" / "vantorel.desktop");
  unsetenv("HOME");
  EXPECT_FALSE(autostart.entry_path().ok());
  EXPECT_FALSE(autostart.enable().ok());
}

TEST_F(Autostart, WithoutAProgramPathNothingIsWritten) {
  XdgAutostart autostart("vantorel", std::nullopt);
  EXPECT_FALSE(autostart.enable().ok());
  EXPECT_FALSE(fs::exists(autostart.entry_path().value()));
}

TEST(DesktopExecArg, QuotesWhatALauncherWouldSplitOrExpand) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/vantorel/vantorel", "/opt/vantorel/vantorel"},
      {"/home/a b/vantorel", "\"/home/a b/vantorel\""},
      {"/tmp/100%/vantorel", "/tmp/100%%/vantorel"},
      {"/tmp/$x\"y/vantorel", "\"/tmp/\\\\$x\\\\\"y/vantorel\""},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(desktop_exec_arg(path), exec) << path;
}

}  // namespace
}  // namespace vantorel::shell::linux_os
