#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/embedded_assets.h"
#include "tests/unit/config/web_files.h"

namespace vantorel::config {
namespace {

using testing::sha256_source_expression;
using testing::web_file;

const std::vector<std::string> kShipped = {
    "index.html", "style.css", "app.js", "logo.png", "pointer.html", "pointer.css", "pointer.js", "pointer.svg",
};

// Finds a header whatever its letter case and returns a pointer into response, valid as long as
// that is, or null if it is absent. A repeated header fails the test but does not stop it; the
// last one is returned.
const std::string* header(const shell::SchemeResponse& response, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& [key, value] : response.headers) {
    // With both ends given, std::equal also compares lengths, so a name that is just a prefix does
    // not match.
    if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      EXPECT_EQ(found, nullptr) << "header repeated: " << key;
      found = &value;
    }
  }
  return found;
}

TEST(EmbeddedAssets, HoldsExactlyTheShippedFiles) {
  std::vector<std::string> paths;
  for (const auto& asset : embedded_assets()) paths.emplace_back(asset.path);
  std::vector<std::string> expected;
  for (const auto& name : kShipped) expected.push_back("/" + name);
  // Sorting both sides makes the embedding order irrelevant, while a duplicate or missing path
  // still shows.
  std::sort(paths.begin(), paths.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
}

TEST(EmbeddedAssets, EveryAssetDecompressesToTheFileInWeb) {
  for (const auto& name : kShipped) {
    auto bytes = read_asset("/" + name);
    ASSERT_TRUE(bytes.has_value()) << name;
    // Compared inside EXPECT_TRUE so that a mismatch prints the file name and not the whole
    // contents.
    EXPECT_TRUE(*bytes == web_file(name)) << name << " differs from web/" << name;
  }
}

TEST(EmbeddedAssets, UnknownPathsGiveNothing) {
  for (const char* path :
       {"", "/", "index.html", "/index.htm", "/../web/index.html", "/INDEX.HTML", "/index.html/", "/web/index.html"}) {
    EXPECT_FALSE(read_asset(path).has_value()) << path;
  }
}

TEST(EmbeddedAssets, DamagedStreamGivesNothing) {
  const EmbeddedAsset& good = embedded_assets().front();
  // Proves the entry good first, so that the failures below come from the damage done to it.
  ASSERT_TRUE(decompress(good).has_value());

  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13, 0x37};
  // Each row changes the stream or a recorded size. The output must be exactly as long as
  // recorded, so one byte too many fails just as one too few does.
  EmbeddedAsset cases[] = {
      {good.path, good.stored, good.stored_size / 2, good.size},  // truncated stream
      {good.path, good.stored, good.stored_size, good.size + 1},  // shorter than recorded
      {good.path, good.stored, good.stored_size, good.size - 1},  // longer than recorded
      {good.path, garbage, sizeof garbage, 10},                   // not Brotli at all
      {good.path, garbage, 0, 10},                                // empty stream
  };
  for (const auto& damaged : cases) {
    EXPECT_FALSE(decompress(damaged).has_value())
        << damaged.stored_size << " stored bytes, " << damaged.size << " expected";
  }
}

// The last extension of the last path segment decides: "/archive.js.map" is not a script and
// "/dir.html/file" is not a page. Anything unknown is served as plain bytes.
TEST(ContentType, ChosenByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/pointer.html", "text/html; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/logo.png", "image/png"},
      {"/pointer.svg", "image/svg+xml"},
      {"/data.json", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/dir.html/file", "application/octet-stream"},
      {"/archive.js.map", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(ContentSecurityPolicy, AllowsExactlyTheShippedScriptsInOrder) {
  const std::string expected = "default-src 'self'; img-src 'self' blob:; style-src 'self' 'unsafe-inline'; script-src 'self' " +
                               sha256_source_expression(web_file("pointer.js")) + " " +
                               sha256_source_expression(web_file("app.js"));
  EXPECT_EQ(content_security_policy(), expected);
}

TEST(ServeAsset, HtmlCarriesThePolicyAndNothingElseDoes) {
  for (const auto& name : kShipped) {
    auto response = serve_asset("/" + name);
    EXPECT_EQ(response.status, 200) << name;
    // The name has no leading slash here, which is fine because the type depends on the extension
    // alone.
    EXPECT_EQ(response.content_type, content_type_for(name)) << name;
    EXPECT_TRUE(response.body == web_file(name)) << name;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), nullptr) << name;

    const std::string* policy = header(response, "Content-Security-Policy");
    if (name.ends_with(".html")) {
      // Must stop on null, since the next line dereferences the pointer.
      ASSERT_NE(policy, nullptr) << name;
      EXPECT_EQ(*policy, content_security_policy()) << name;
    } else {
      EXPECT_EQ(policy, nullptr) << name;
    }
  }
}

// A bare "/" is not mapped to index.html, and a name without its slash is not found either.
TEST(ServeAsset, UnknownPathIsNotFound) {
  for (const char* path : {"/", "/missing.html", "/../config/config.h", "index.html", ""}) {
    auto response = serve_asset(path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8") << path;
    EXPECT_FALSE(response.body.empty()) << path;
    EXPECT_EQ(header(response, "Content-Security-Policy"), nullptr) << path;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), nullptr) << path;
  }
}

}  // namespace
}  // namespace vantorel::config
