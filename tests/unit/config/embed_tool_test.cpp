#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/config/web_files.h"

namespace vantorel::config {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sha256_source_expression;

const char* const kNames[] = {"index.html",   "style.css",   "app.js",     "logo.png",
                              "pointer.html", "pointer.css", "pointer.js", "pointer.svg"};

class EmbedTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so pattern must be a writable array and holds
    // the real path afterwards.
    char pattern[] = "/tmp/vantorel-embed-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "web");
    for (const char* name : kNames) write(name, std::string("contents of ") + name + "\n");
    // The explicit length of 12 keeps the NUL bytes, at which a plain C string would end. Together
    // with the empty pointer.css this feeds the tool binary and zero-length input.
    write("logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\xff", 12));
    write("pointer.css", "");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // run() starts the tool.
    std::ofstream(dir_ / "web" / name, std::ios::binary) << bytes;
  }

  // Runs the tool; returns its exit status.
  int run(const fs::path& output) {
    std::string command = "'" VANTOREL_BUILD_DIR "/tools/vantorel_embed' '" + (dir_ / "web").string() + "' '" +
                          output.string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(EmbedTool, OutputIsDeterministicAndListsTheScriptDigestsInOrder) {
  write("app.js", "console.log('app');\n");
  write("pointer.js", "console.log('pointer');\n");
  // Nothing creates the out directory beforehand: the tool has to do it.
  ASSERT_EQ(run(dir_ / "out" / "first.cpp"), 0) << read_file(dir_ / "stderr");
  ASSERT_EQ(run(dir_ / "out" / "second.cpp"), 0) << read_file(dir_ / "stderr");

  std::string first = read_file(dir_ / "out" / "first.cpp");
  EXPECT_EQ(first, read_file(dir_ / "out" / "second.cpp"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "first.cpp.tmp"));

  auto pointer = first.find(sha256_source_expression("console.log('pointer');\n"));
  auto app = first.find(sha256_source_expression("console.log('app');\n"));
  // npos is the largest value, so both digests must be found before their positions can be
  // compared.
  ASSERT_NE(pointer, std::string::npos);
  ASSERT_NE(app, std::string::npos);
  EXPECT_LT(pointer, app);
  for (const char* name : kNames) {
    EXPECT_NE(first.find(std::string("\"/") + name + "\""), std::string::npos) << name;
  }
}

TEST_F(EmbedTool, ChangedScriptChangesItsDigest) {
  ASSERT_EQ(run(dir_ / "before.cpp"), 0);
  write("app.js", "console.log('changed');\n");
  ASSERT_EQ(run(dir_ / "after.cpp"), 0);
  // The old output must lack the new digest, otherwise finding it afterwards would prove nothing
  // about the change.
  EXPECT_EQ(read_file(dir_ / "before.cpp").find(sha256_source_expression("console.log('changed');\n")),
            std::string::npos);
  EXPECT_NE(read_file(dir_ / "after.cpp").find(sha256_source_expression("console.log('changed');\n")),
            std::string::npos);
}

TEST_F(EmbedTool, MissingAssetFailsNamingItAndWritesNothing) {
  fs::remove(dir_ / "web" / "pointer.svg");
  EXPECT_NE(run(dir_ / "out.cpp"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
  EXPECT_NE(read_file(dir_ / "stderr").find("pointer.svg"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::config
