/*
 * Tests the reading of env files and the search that loads one into the process environment.
 * parse() turns a text into name and value pairs or rejects it whole. loadFirst() looks for a .env
 * in the given folder and its ancestors, applies one file, and returns its path along with the
 * names it ignored. Because it sets real variables of this process, the search tests run in a
 * fixture that clears the names involved and restores them afterwards.
 */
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
  // The expected pairs are a vector, so their order counts. A # starts a comment only outside
  // quotes, \n and \" are decoded only between double quotes, and a name ends at the first =,
  // which leaves "q=a=b" intact in the URL.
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
    // Stops the test on failure, since the optional is dereferenced next.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(EnvFileParse, MalformedFilesAreRejectedWhole) {
  // The first text has a valid A=1 before the bad line, and even that pair must not be returned.
  for (const char* text :
       {"A=1\nnot an assignment\n", "=value", "A=\"unterminated", "BAD NAME=1", "A=\"x\" junk"}) {
    EXPECT_FALSE(parse(text).has_value()) << text;
  }
}

// Every name a test here sets or expects unset; each is saved before and restored after.
constexpr const char* kTouched[] = {
    "NEXT_PUBLIC_API_URL", "API_URL",           "NEXT_PUBLIC_WS_URL",   "WS_URL",      "LD_PRELOAD",
    "GTK_MODULES",         "TAMROK_AUTOMATION", "TAMROK_DEVHOST_TOKEN", "PATH_EXTRA_X"};

class EnvFileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // work = root/a/b/c/d, so "../../../../.env" is root/.env.
    work_ = root_.path() / "a" / "b" / "c" / "d";
    // The folders have to exist, because the system resolves each ".." through a real directory.
    std::filesystem::create_directories(work_);
    for (const char* name : kTouched) {
      // The value is copied into a string before unsetenv(), as the pointer from getenv() may not
      // survive a change of the environment.
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Clears every name first, so that one a test set but that was absent before does not leak
    // into later tests.
    for (const char* name : kTouched) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
  // Tells a variable that is absent from one that is present but empty.
  std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
  }

  test::TempDir root_;
  std::filesystem::path work_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(EnvFileSearch, FarthestLoadableAncestorWinsAndOnlyOneApplies) {
  write(work_ / ".." / ".env", "API_URL=parent\n");
  write(work_ / ".env", "API_URL=here\nWS_URL=here\n");
  auto loaded = loadFirst(work_.string());
  ASSERT_TRUE(loaded);
  // The path is reported as it was built, with the ".." left in. WS_URL stands only in the nearer
  // file and stays unset, so files are not merged.
  EXPECT_EQ(loaded->path, work_.string() + "/../.env");
  EXPECT_EQ(env("API_URL"), "parent");
  EXPECT_EQ(env("WS_URL"), "<unset>");
}

TEST_F(EnvFileSearch, MalformedCandidateIsSkipped) {
  // This is the farthest candidate, tried before the one in work_; failing to parse must not end
  // the search.
  write(root_.path() / ".env", "this is not an env file\n");
  write(work_ / ".env", "API_URL=here\n");
  ASSERT_TRUE(loadFirst(work_.string()));
  EXPECT_EQ(env("API_URL"), "here");
}

TEST_F(EnvFileSearch, NeverOverwritesTheEnvironment) {
  ::setenv("API_URL", "", 1);  // present though empty
  write(work_ / ".env", "API_URL=file\nWS_URL=file\n");
  ASSERT_TRUE(loadFirst(work_.string()));
  EXPECT_EQ(env("API_URL"), "");
  EXPECT_EQ(env("WS_URL"), "file");
}

TEST_F(EnvFileSearch, RepeatedNameTakesItsLaterValue) {
  ::setenv("WS_URL", "environment", 1);
  // A later line beats an earlier one, yet neither may beat the environment. So what counts is
  // whether a name was present before loading: checked line by line, API_URL=first would block
  // "second" and "third".
  write(work_ / ".env",
        "API_URL=first\nWS_URL=first\nAPI_URL=second\n"
        "WS_URL=second\nAPI_URL=third\n");
  ASSERT_TRUE(loadFirst(work_.string()));
  EXPECT_EQ(env("API_URL"), "third");
  // the environment still wins over every line of the file
  EXPECT_EQ(env("WS_URL"), "environment");
}

// The file may give the service addresses and nothing else: names that load code, change the
// toolkit or open the process to remote control are listed as ignored and never set.
TEST_F(EnvFileSearch, OnlyTheServiceAddressesAreTaken) {
  struct Case {
    const char* text;
    std::vector<std::pair<const char*, const char*>> want;  // name -> value after loading
    // In order of first appearance in the file.
    std::vector<std::string> ignored;
  } cases[] = {
      {"LD_PRELOAD=/tmp/x.so\nGTK_MODULES=evil\nTAMROK_AUTOMATION=1\n"
       "TAMROK_DEVHOST_TOKEN=1\nNEXT_PUBLIC_API_URL=http://127.0.0.1:5\n",
       {{"NEXT_PUBLIC_API_URL", "http://127.0.0.1:5"},
        {"LD_PRELOAD", "<unset>"},
        {"GTK_MODULES", "<unset>"},
        {"TAMROK_AUTOMATION", "<unset>"},
        {"TAMROK_DEVHOST_TOKEN", "<unset>"}},
       {"LD_PRELOAD", "GTK_MODULES", "TAMROK_AUTOMATION", "TAMROK_DEVHOST_TOKEN"}},
      {"API_URL=a\nNEXT_PUBLIC_WS_URL=b\nWS_URL=c\n",
       {{"API_URL", "a"}, {"NEXT_PUBLIC_WS_URL", "b"}, {"WS_URL", "c"}},
       {}},
      // an ignored name given twice is listed once; a near-miss of an accepted name is not one
      {"export LD_PRELOAD=a\nLD_PRELOAD=b\napi_url=x\nAPI_URL_=y\n",
       {{"LD_PRELOAD", "<unset>"}, {"API_URL", "<unset>"}},
       {"LD_PRELOAD", "api_url", "API_URL_"}},
      // only names are reported, whatever their values hold
      {"PATH_EXTRA_X=\"secret value\"\n", {{"PATH_EXTRA_X", "<unset>"}}, {"PATH_EXTRA_X"}},
  };
  for (const auto& c : cases) {
    write(work_ / ".env", c.text);
    auto loaded = loadFirst(work_.string());
    ASSERT_TRUE(loaded) << c.text;
    EXPECT_EQ(loaded->ignored, c.ignored) << c.text;
    for (const auto& [name, value] : c.want) EXPECT_EQ(env(name), value) << c.text << name;
    // Cleared after each case, because a value left behind would count as environment for the
    // next: API_URL=a from the second case would break the "<unset>" expected in the third.
    for (const char* name : kTouched) ::unsetenv(name);
  }
}

TEST_F(EnvFileSearch, NothingToLoad) { EXPECT_FALSE(loadFirst(work_.string())); }

}  // namespace
}  // namespace tamrok::envfile
