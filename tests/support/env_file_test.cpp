#include "support/env_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "helpers/temp_dir.h"

namespace tamrok::envfile {
namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

TEST(EnvFileParse, AcceptedForms) {
  struct Case {
    const char* text;
    Vars want;
  } cases[] = {
      {"", {}},
      {"# comment\n\nA=1\n", {{"A", "1"}}},
      {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"export A=x", {{"A", "x"}}},
      {"A = spaced ", {{"A", "spaced"}}},
      {"A=\"quoted # not comment\"", {{"A", "quoted # not comment"}}},
      {"A='single \\n raw'", {{"A", "single \\n raw"}}},
      {"A=\"esc\\n\\\"q\\\"\"", {{"A", "esc\n\"q\""}}},
      {"A=value # trailing comment", {{"A", "value"}}},
      {"A=", {{"A", ""}}},
      {"URL=http://h:1/p?q=a=b", {{"URL", "http://h:1/p?q=a=b"}}},
  };
  for (const auto& c : cases) {
    auto got = parse(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(EnvFileParse, MalformedFilesAreRejectedWhole) {
  for (const char* text :
       {"A=1\nnot an assignment\n", "=value", "A=\"unterminated", "BAD NAME=1", "A=\"x\" junk"}) {
    EXPECT_FALSE(parse(text).has_value()) << text;
  }
}

class EnvFileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // work = root/a/b/c/d, so "../../../../.env" is root/.env.
    work_ = root_.path() / "a" / "b" / "c" / "d";
    std::filesystem::create_directories(work_);
    ::unsetenv("TAMROK_TEST_A");
    ::unsetenv("TAMROK_TEST_B");
  }
  void TearDown() override {
    ::unsetenv("TAMROK_TEST_A");
    ::unsetenv("TAMROK_TEST_B");
  }
  void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
  std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
  }

  test::TempDir root_;
  std::filesystem::path work_;
};

TEST_F(EnvFileSearch, FarthestLoadableAncestorWinsAndOnlyOneApplies) {
  write(work_ / ".." / ".env", "TAMROK_TEST_A=parent\n");
  write(work_ / ".env", "TAMROK_TEST_A=here\nTAMROK_TEST_B=here\n");
  auto loaded = loadFirst(work_.string());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(env("TAMROK_TEST_A"), "parent");
  EXPECT_EQ(env("TAMROK_TEST_B"), "<unset>");
}

TEST_F(EnvFileSearch, MalformedCandidateIsSkipped) {
  write(root_.path() / ".env", "this is not an env file\n");
  write(work_ / ".env", "TAMROK_TEST_A=here\n");
  ASSERT_TRUE(loadFirst(work_.string()));
  EXPECT_EQ(env("TAMROK_TEST_A"), "here");
}

TEST_F(EnvFileSearch, NeverOverwritesTheEnvironment) {
  ::setenv("TAMROK_TEST_A", "", 1);  // present though empty
  write(work_ / ".env", "TAMROK_TEST_A=file\nTAMROK_TEST_B=file\n");
  ASSERT_TRUE(loadFirst(work_.string()));
  EXPECT_EQ(env("TAMROK_TEST_A"), "");
  EXPECT_EQ(env("TAMROK_TEST_B"), "file");
}

TEST_F(EnvFileSearch, RepeatedNameTakesItsLaterValue) {
  ::setenv("TAMROK_TEST_B", "environment", 1);
  write(work_ / ".env",
        "TAMROK_TEST_A=first\nTAMROK_TEST_B=first\nTAMROK_TEST_A=second\n"
        "TAMROK_TEST_B=second\nTAMROK_TEST_A=third\n");
  ASSERT_TRUE(loadFirst(work_.string()));
  EXPECT_EQ(env("TAMROK_TEST_A"), "third");
  // the environment still wins over every line of the file
  EXPECT_EQ(env("TAMROK_TEST_B"), "environment");
}

TEST_F(EnvFileSearch, NothingToLoad) { EXPECT_FALSE(loadFirst(work_.string())); }

}  // namespace
}  // namespace tamrok::envfile
