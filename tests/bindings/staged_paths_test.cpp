/*
 * Follows paths from a command line to the page. Options are dropped, relative names are resolved
 * against the caller's folder, and missing entries are split from existing ones; the result is
 * then staged until someone takes it. The early tests call these steps one by one, and the last
 * runs them through an App, where the event and TakeStagedPaths must carry the same JSON.
 */
#include "app/staged_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/bindings/bindings.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

using Paths = std::vector<std::string>;

// The program name and empty arguments are dropped throughout. Only the first "--" is a separator:
// in the fourth case "-dash.txt" and the second "--" come after it and are kept as paths.
TEST(StagedPathArguments, OptionsAreSkippedUntilTheSeparator) {
  struct Case {
    std::vector<const char*> argv;
    Paths want;
  } cases[] = {
      {{"tamrok"}, {}},
      {{"tamrok", "a.txt", "dir/"}, {"a.txt", "dir/"}},
      // WebKitWebDriver's own switches and the like are not files.
      {{"tamrok", "--automation", "a.txt", "-x"}, {"a.txt"}},
      {{"tamrok", "a", "--", "-dash.txt", "--", ""}, {"a", "-dash.txt", "--"}},
      {{"tamrok", "", "b"}, {"b"}},
  };
  for (const auto& c : cases) {
    // The count is the only bound here, as these arrays have no null entry after the last
    // argument, unlike the argv of main.
    EXPECT_EQ(pathArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.want)
        << c.argv.size();
  }
}

// The work is done on the text alone, so none of these folders has to exist. Trailing slashes go,
// except where the slash is the whole path.
TEST(StagedPathArguments, RelativePathsResolveAgainstTheCallersFolder) {
  struct Case {
    const char* arg;
    const char* want;
  } cases[] = {
      {"a.txt", "/home/u/work/a.txt"},
      {"dir/", "/home/u/work/dir"},
      {"./dir/./b/../c", "/home/u/work/dir/c"},
      {"../up.txt", "/home/u/up.txt"},
      {"/abs/file", "/abs/file"},
      {"/abs/dir//", "/abs/dir"},
      {"/", "/"},
      // A name with spaces or odd characters is kept as it is.
      {"my file (1).txt", "/home/u/work/my file (1).txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(absolutePaths({c.arg}, "/home/u/work"), Paths{c.want}) << c.arg;
  }
  EXPECT_EQ(absolutePaths({"", "x"}, "/w"), Paths{"/w/x"});
}

TEST(StagedPathArguments, MissingPathsAreSortedOutKeepingTheOrder) {
  test::TempDir dir;
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  std::ofstream(at("file.txt")) << "x";
  std::filesystem::create_directory(at("folder"));
  std::filesystem::create_symlink(at("file.txt"), at("link"));
  std::filesystem::create_symlink(at("gone"), at("dangling"));

  // Existence is judged through links: "link" leads to a file and is kept, while "dangling" exists
  // only as a link and counts as missing.
  PathHandover got = checkPaths(
      {at("folder"), at("nope"), at("file.txt"), at("dangling"), at("link"), at("folder/x")});
  EXPECT_EQ(got.paths, (Paths{at("folder"), at("file.txt"), at("link")}));
  EXPECT_EQ(got.missing, (Paths{at("nope"), at("dangling"), at("folder/x")}));
}

TEST(StagedPaths, TakeGivesEverythingOnceWithoutDuplicates) {
  StagedPaths staged;
  EXPECT_TRUE(staged.take().empty());
  staged.stage({{"/a", "/b"}, {"/gone"}});
  staged.stage({{"/b", "/c"}, {"/gone", "/gone2"}});
  // "/b" and "/gone" were staged twice and appear once, at their first position. The two lists are
  // merged separately.
  EXPECT_EQ(staged.take(), (PathHandover{{"/a", "/b", "/c"}, {"/gone", "/gone2"}}));
  EXPECT_TRUE(staged.take().empty());

  // Handovers from several threads at once all arrive.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&staged, i] { staged.stage({{"/t" + std::to_string(i)}, {}}); });
  }
  // All threads must be done before take(), or a late handover would be missing from the count.
  // The names differ, so none is merged as a duplicate.
  for (auto& t : threads) t.join();
  EXPECT_EQ(staged.take().paths.size(), 8u);
}

TEST(StagedPaths, TheEventAndTheOperationCarryPathsAndMissing) {
  test::TempDir home;
  test::TempDir files;
  const std::string there = (files.path() / "there.txt").string();
  std::ofstream(there) << "x";
  const std::string gone = (files.path() / "gone.txt").string();

  App app(AppPaths::fromHome(home.str()));
  test::FakeShell shell;
  app.startup(shell, test::fixedSources("http://127.0.0.1:9"));
  // The call both stages the paths and returns them, so the event can be built without taking
  // anything from the store.
  PathHandover handover = stageHandedPaths(app.stagedPaths(), {there, gone});
  EXPECT_EQ(handover, (PathHandover{{there}, {gone}}));

  records::PageEvent event = sendPathsEvent(handover);
  EXPECT_EQ(event.name, "send-paths");
  ASSERT_TRUE(event.payload.has_value());
  EXPECT_EQ(event.payload->dump(), json::Value({{"paths", {there}}, {"missing", {gone}}}).dump());

  auto taken = callBound(app, "TakeStagedPaths", json::Value::array());
  ASSERT_TRUE(taken) << taken.error().text;
  EXPECT_EQ(taken.value().dump(), event.payload->dump());
  auto again = callBound(app, "TakeStagedPaths", json::Value::array());
  ASSERT_TRUE(again);
  // Once taken, both lists are still present but empty, so the page need not handle null.
  EXPECT_EQ(again.value().dump(), R"({"paths":[],"missing":[]})");
  EXPECT_FALSE(callBound(app, "TakeStagedPaths", json::Value::array({"x"})));
}

}  // namespace
}  // namespace tamrok
