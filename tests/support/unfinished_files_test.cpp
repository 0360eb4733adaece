// The list of files still being written: what removeAll() removes, what it keeps (resume
// points), what it must leave alone, and that no file made while it runs escapes it.

#include "support/unfinished_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UnfinishedFiles, RemovesWhatIsStillListedAndNothingElse) {
  test::TempDir dir;
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  std::ofstream(at("theirs")) << "not ours";
  UnfinishedFiles list;

  FileHandle open = list.create(at("open.part"), 0600);
  ASSERT_TRUE(open.valid());
  FileHandle renamed = list.create(at("renamed.part"), 0600);
  ASSERT_TRUE(renamed.valid());
  ASSERT_EQ(::rename(at("renamed.part").c_str(), at("done").c_str()), 0);
  list.forget(at("renamed.part"));
  // An existing file is never created over, and so never listed for removal.
  errno = 0;
  EXPECT_FALSE(list.create(at("theirs"), 0600).valid());
  EXPECT_EQ(errno, EEXIST);

  list.removeAll();
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"done", "theirs"}));

  errno = 0;
  EXPECT_FALSE(list.create(at("late.part"), 0600).valid());
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_FALSE(fs::exists(at("late.part")));
}

TEST(UnfinishedFiles, ResumePointsAreKeptScratchFilesGo) {
  test::TempDir dir;
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  UnfinishedFiles list;
  std::ofstream(at("resumed.part")) << "first ";
  FileHandle resumed = list.openKept(at("resumed.part"), 0600);
  ASSERT_TRUE(resumed.valid());
  ASSERT_EQ(::write(resumed.get(), "second", 6), 6);  // appended to what was there
  FileHandle fresh = list.openKept(at("fresh.part"), 0600);
  ASSERT_TRUE(fresh.valid());
  // One writer per resume point.
  errno = 0;
  EXPECT_FALSE(list.openKept(at("fresh.part"), 0600).valid());
  EXPECT_EQ(errno, EWOULDBLOCK);
  FileHandle scratch = list.create(at("scratch.tmp"), 0600);
  ASSERT_TRUE(scratch.valid());

  // Neither a link nor a pipe is ever opened as a resume point (a pipe would not even return).
  ASSERT_EQ(::symlink(at("elsewhere").c_str(), at("link.part").c_str()), 0);
  EXPECT_FALSE(list.openKept(at("link.part"), 0600).valid());
  ASSERT_EQ(::mkfifo(at("pipe.part").c_str(), 0600), 0);
  EXPECT_FALSE(list.openKept(at("pipe.part"), 0600).valid());

  list.removeAll();  // the signal path's name for settleAll()
  EXPECT_EQ(names(dir.path()),
            (std::vector<std::string>{"fresh.part", "link.part", "pipe.part", "resumed.part"}));
  std::ifstream in(at("resumed.part"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first second");
  EXPECT_FALSE(fs::exists(at("elsewhere")));
  errno = 0;
  EXPECT_FALSE(list.openKept(at("late.part"), 0600).valid());
  EXPECT_EQ(errno, ECANCELED);
}

TEST(UnfinishedFiles, NoFileMadeDuringRemovalSurvivesIt) {
  test::TempDir dir;
  UnfinishedFiles list;
  std::atomic<int> made{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0;; ++i) {
        const std::string path =
            (dir.path() / (std::to_string(t) + "-" + std::to_string(i))).string();
        if (!list.create(path, 0600).valid()) return;  // refused: removal has run
        ++made;
      }
    });
  }
  while (made < 200) std::this_thread::yield();
  list.removeAll();
  for (std::thread& w : writers) w.join();
  EXPECT_GE(made.load(), 200);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tamrok
