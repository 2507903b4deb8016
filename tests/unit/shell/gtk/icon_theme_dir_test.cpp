// The tray's icon folder in hostile setups: a link planted where it goes, a folder of another user
// open to all, one of ours open to others, and no absolute base at all. The icons always land in a
// private folder of this user's, by an absolute path, and nowhere else.

#include "shell/gtk/tray/icon_theme_dir.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vantorel::shell::gtk {
namespace {

namespace fs = std::filesystem;

const std::vector<Drawing> kDrawings = {{"idle", "<svg fill=\"#2e3436\"/>", true}, {"control", "<svg/>", false}};

bool private_to_us(const fs::path& folder) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

class IconThemeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/icon-theme-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
    runtime = scratch / "runtime";
    elsewhere = scratch / "elsewhere";
    fs::create_directories(runtime);
    fs::create_directories(elsewhere);
    fs::permissions(runtime, fs::perms::owner_all);
    saved_runtime = g_getenv("XDG_RUNTIME_DIR") ? g_getenv("XDG_RUNTIME_DIR") : "";
    g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
  }
  void TearDown() override {
    g_setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), TRUE);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }

  fs::path scratch, runtime, elsewhere;
  std::string saved_runtime;
};

TEST_F(IconThemeDirTest, IconsGoToAPrivateFolderOfOursWhateverIsPlantedOnTheWay) {
  struct passwd* nobody = getpwnam("nobody");
  // Plants the application's folder (`test`) with these permissions, handed to `owner` when one is given.
  auto folder = [](fs::perms perms, struct passwd* owner = nullptr) {
    return [perms, owner](const fs::path& r, const fs::path&) {
      fs::create_directory(r / "test");
      fs::permissions(r / "test", perms);
      if (owner) {
        ASSERT_EQ(chown((r / "test").c_str(), owner->pw_uid, owner->pw_gid), 0);
      }
    };
  };
  struct Case {
    const char* setup;
    std::function<void(const fs::path& runtime, const fs::path& elsewhere)> plant;
    bool in_runtime;  // whether the usual folder is still the one used
  };
  const Case cases[] = {
      {"nothing there yet", [](const fs::path&, const fs::path&) {}, true},
      {"our own private folder from an earlier run",
       [](const fs::path& r, const fs::path&) {
         fs::create_directories(r / "test/icons");
         fs::permissions(r / "test", fs::perms::owner_all);
         fs::permissions(r / "test/icons", fs::perms::owner_all);
       },
       true},
      {"a link to another folder",
       [](const fs::path& r, const fs::path& e) { fs::create_directory_symlink(e, r / "test"); }, false},
      {"a link one level down",
       [](const fs::path& r, const fs::path& e) {
         fs::create_directory(r / "test");
         fs::permissions(r / "test", fs::perms::owner_all);
         fs::create_directory_symlink(e, r / "test/icons");
       },
       false},
      {"a dangling link",
       [](const fs::path& r, const fs::path& e) { fs::create_directory_symlink(e / "gone", r / "test"); }, false},
      {"a link in the theme's own folders",
       [](const fs::path& r, const fs::path& e) {
         fs::create_directories(r / "test/icons");
         fs::permissions(r / "test", fs::perms::owner_all);
         fs::permissions(r / "test/icons", fs::perms::owner_all);
         fs::create_directory_symlink(e, r / "test/icons/hicolor");
       },
       false},
      {"our folder open to everyone", folder(fs::perms::all), false},
      {"our folder readable by the group", folder(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec),
       false},
      {"a file in its place",
       [](const fs::path& r, const fs::path&) { std::fclose(std::fopen((r / "test").c_str(), "w")); }, false},
      {"another user's folder open to everyone", folder(fs::perms::all, nobody), false},
      {"another user's folder closed to others", folder(fs::perms::owner_all, nobody), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    const bool needs_another_user = std::string(c.setup).starts_with("another user");
    if (needs_another_user && (geteuid() != 0 || !nobody)) {
      ADD_FAILURE() << "needs root and a user `nobody` to hand a folder to";
      continue;
    }
    fs::remove_all(runtime / "test");
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    c.plant(runtime, elsewhere);

    auto written = write_icon_theme(kDrawings, "test", Rgb{0xf2, 0xf2, 0xf2});
    ASSERT_TRUE(written.ok()) << written.error();
    const fs::path root = written.value();
    EXPECT_TRUE(root.is_absolute()) << root;
    EXPECT_EQ(root == runtime / "test/icons", c.in_runtime) << root;
    EXPECT_TRUE(private_to_us(root)) << root;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "test-control.svg")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "hicolor/scalable/status/test-idle-symbolic.svg")));
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written through a link";
    if (!c.in_runtime) fs::remove_all(root);
  }
}

TEST_F(IconThemeDirTest, WithoutARuntimeDirectoryTheyGoToTheCacheMadeIfNeedBe) {
  const char* saved_cache = g_getenv("XDG_CACHE_HOME");
  const std::string cache = saved_cache ? saved_cache : "";
  g_unsetenv("XDG_RUNTIME_DIR");
  g_setenv("XDG_CACHE_HOME", (scratch / "home/.cache").c_str(), TRUE);
  auto written = write_icon_theme(kDrawings, "test", Rgb{});
  if (saved_cache) {
    g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
  } else {
    g_unsetenv("XDG_CACHE_HOME");
  }
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(fs::path(written.value()), scratch / "home/.cache/test/icons");
  EXPECT_TRUE(fs::is_regular_file(scratch / "home/.cache/test/icons/test-control.svg"));
}

TEST_F(IconThemeDirTest, WithoutAnAbsoluteBaseTheIconsStillGoToAnAbsolutePrivateFolder) {
  const char* saved_home = g_getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  const char* saved_cache = g_getenv("XDG_CACHE_HOME");
  const std::string cache = saved_cache ? saved_cache : "";
  for (const char* runtime_value : {"", "relative/runtime"}) {
    SCOPED_TRACE(runtime_value);
    g_setenv("XDG_RUNTIME_DIR", runtime_value, TRUE);
    g_setenv("HOME", "", TRUE);
    g_setenv("XDG_CACHE_HOME", "", TRUE);
    auto written = write_icon_theme(kDrawings, "test", Rgb{});
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
    if (!saved_cache) g_unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(written.ok()) << written.error();
    const fs::path root = written.value();
    EXPECT_TRUE(root.is_absolute()) << root;
    EXPECT_TRUE(private_to_us(root)) << root;
    EXPECT_TRUE(fs::is_regular_file(root / "test-control.svg"));
    fs::remove_all(root);
  }
}

TEST(ThemeIconNameTest, TheApplicationsNameAndTheDrawingsIdAndSymbolicForAMonochromeOne) {
  EXPECT_EQ(theme_icon_name("vantorel", {"idle", "<svg/>", true}), "vantorel-idle-symbolic");
  EXPECT_EQ(theme_icon_name("vantorel", {"control", "<svg/>", false}), "vantorel-control");
}

TEST_F(IconThemeDirTest, MonochromeDrawingsAreWrittenInTheInkGivenAndOthersAsTheyAre) {
  auto written = write_icon_theme(kDrawings, "test", Rgb{0xf2, 0x10, 0x01});
  ASSERT_TRUE(written.ok()) << written.error();
  auto read = [&](const char* file) {
    gchar* text = nullptr;
    EXPECT_TRUE(g_file_get_contents((written.value() + "/" + file).c_str(), &text, nullptr, nullptr)) << file;
    std::string out = text ? text : "";
    g_free(text);
    return out;
  };
  EXPECT_EQ(read("test-idle-symbolic.svg"), "<svg fill=\"#f21001\"/>");
  EXPECT_EQ(read("hicolor/scalable/status/test-idle-symbolic.svg"), "<svg fill=\"#f21001\"/>");
  EXPECT_EQ(read("test-control.svg"), "<svg/>");
}

}  // namespace
}  // namespace vantorel::shell::gtk
