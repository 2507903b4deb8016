#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

Result<int> parse(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return Error{"not a number: " + text};
  return std::stoi(text);
}

Result<void> positive(int n) {
  if (n <= 0) return Error{"not positive"};
  return {};
}

TEST(Result, AndThenRunsTheNextStepOnlyOnSuccessAndPassesTheFirstErrorThrough) {
  std::vector<std::string> ran;
  auto half = [&ran](int n) -> Result<int> {
    ran.push_back("half");
    if (n % 2) return Error{"odd"};
    return n / 2;
  };

  auto ok = parse("42").and_then(half);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value(), 21);

  EXPECT_EQ(parse("x").and_then(half).error(), "not a number: x");
  EXPECT_EQ(ran.size(), 1u) << "no step after a failed one";
  EXPECT_EQ(parse("7").and_then(half).error(), "odd");

  EXPECT_TRUE(parse("3").and_then(positive));
  EXPECT_EQ(parse("0").and_then(positive).error(), "not positive");
  EXPECT_EQ(positive(-1).and_then([] { return parse("5"); }).error(), "not positive");
  EXPECT_EQ(positive(1).and_then([] { return parse("5"); }).value(), 5);
}

TEST(Result, TransformMapsTheValueAndKeepsTheError) {
  EXPECT_EQ(parse("20").transform([](int n) { return std::to_string(n * 2); }).value(), "40");
  EXPECT_EQ(parse("").transform([](int n) { return n * 2; }).error(), "not a number: ");

  int seen = 0;
  Result<void> done = parse("9").transform([&seen](int n) { seen = n; });
  EXPECT_TRUE(done);
  EXPECT_EQ(seen, 9);

  EXPECT_EQ(positive(2).transform([] { return 1.5; }).value(), 1.5);
  EXPECT_EQ(positive(0).transform([] { return 1.5; }).error(), "not positive");
}

TEST(Result, AResultAboutToGoAwayHandsItsMoveOnlyValueToTheStep) {
  auto made = [](bool ok) -> Result<std::unique_ptr<int>> {
    if (!ok) return Error{"not made"};
    return std::make_unique<int>(7);
  };
  EXPECT_EQ(made(true).transform([](std::unique_ptr<int> p) { return *p + 1; }).value(), 8);
  EXPECT_EQ(made(false).transform([](std::unique_ptr<int> p) { return *p; }).error(), "not made");
  auto kept = made(true).and_then([](std::unique_ptr<int> p) -> Result<std::unique_ptr<int>> { return p; });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept.value(), 7);
}

}  // namespace
}  // namespace vantorel
