// Opening below a chosen folder: nothing in a relative path (a link in any component, "..",
// an absolute path) leads outside it, and devices and pipes are refused without being opened.

#include "support/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

std::string readAll(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

class OpenBeneath : public ::testing::Test {
 protected:
  void SetUp() override {
    chosen_ = root_.path() / "chosen";
    outside_ = root_.path() / "outside";
    fs::create_directories(chosen_ / "a" / "b");
    fs::create_directories(outside_ / "b");
    std::ofstream(chosen_ / "top.txt") << "top";
    std::ofstream(chosen_ / "a" / "b" / "deep.txt") << "deep";
    std::ofstream(outside_ / "secret.txt") << "secret";
    std::ofstream(outside_ / "b" / "deep.txt") << "outside deep";
    fs::create_symlink(outside_, chosen_ / "away");                   // a folder link
    fs::create_symlink(outside_ / "secret.txt", chosen_ / "ln.txt");  // a file link
    fs::create_symlink("a", chosen_ / "near");                        // a link that stays inside
    ASSERT_EQ(::mkfifo((chosen_ / "a" / "fifo").c_str(), 0600), 0);
    haveDevice_ = ::mknod((chosen_ / "dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    auto opened = openChosenFolder(chosen_.string());
    ASSERT_TRUE(opened) << opened.error().text;
    base_ = std::move(*opened);
  }

  test::TempDir root_;
  fs::path chosen_, outside_;
  FileHandle base_;
  bool haveDevice_ = false;
};

TEST_F(OpenBeneath, FilesForSending) {
  struct Case {
    const char* relative;
    const char* content;  // nullptr: refused with `error`
    const char* error;
  } cases[] = {
      {"top.txt", "top", ""},
      {"a/b/deep.txt", "deep", ""},
      {"./a//b/./deep.txt", "deep", ""},
      // a link anywhere in the path, even one that stays inside
      {"ln.txt", nullptr, "symbolic link in the path: ln.txt"},
      {"away/secret.txt", nullptr, "symbolic link in the path: away/secret.txt"},
      {"away/b/deep.txt", nullptr, "symbolic link in the path: away/b/deep.txt"},
      {"near/b/deep.txt", nullptr, "symbolic link in the path: near/b/deep.txt"},
      // names that leave the folder without a link
      {"../outside/secret.txt", nullptr, "not below the chosen folder: ../outside/secret.txt"},
      {"a/../../outside/secret.txt", nullptr,
       "not below the chosen folder: a/../../outside/secret.txt"},
      {"a/b/..", nullptr, "not below the chosen folder: a/b/.."},
      {"/etc/passwd", nullptr, "not below the chosen folder: /etc/passwd"},
      // not files: refused from an O_PATH look, a pipe never waits for a writer
      {"a/fifo", nullptr, "not a regular file: a/fifo"},
      {"a", nullptr, "not a regular file: a"},
      {"", nullptr, "not a regular file: "},
      // what the system says
      {"missing.txt", nullptr, "open missing.txt: no such file or directory"},
      {"top.txt/x", nullptr, "open top.txt/x: not a directory"},
  };
  for (const auto& c : cases) {
    auto got = openFileBeneath(base_.get(), c.relative);
    if (c.content) {
      ASSERT_TRUE(got) << c.relative << ": " << got.error().text;
      EXPECT_EQ(readAll(got->get()), c.content) << c.relative;
      EXPECT_EQ(::fcntl(got->get(), F_GETFL) & O_NONBLOCK, 0) << c.relative;
    } else {
      ASSERT_FALSE(got) << c.relative;
      EXPECT_EQ(got.error().text, c.error) << c.relative;
    }
  }
}

// Whether anything opened `path` (for reading or writing; an O_PATH look is no opening) while
// `action` ran, as inotify saw it.
template <class Action>
bool openedDuring(const fs::path& path, Action action) {
  FileHandle watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  EXPECT_TRUE(watch.valid());
  EXPECT_GE(::inotify_add_watch(watch.get(), path.c_str(), IN_OPEN), 0) << path;
  action();
  alignas(inotify_event) char buf[4096];
  return ::read(watch.get(), buf, sizeof buf) > 0;
}

TEST_F(OpenBeneath, DevicesAndPipesAreRefusedWithoutBeingOpened) {
  std::vector<std::string> nodes = {"a/fifo"};
  if (haveDevice_) nodes.push_back("dev");  // the numbers of /dev/null: opening it would work
  for (const std::string& rel : nodes) {
    const fs::path node = chosen_ / rel;
    EXPECT_FALSE(openedDuring(node, [&] {
      auto got = openFileBeneath(base_.get(), rel);
      ASSERT_FALSE(got) << rel;
      EXPECT_EQ(got.error().text, "not a regular file: " + rel);
    })) << rel;
    // the watch does see an opening
    EXPECT_TRUE(openedDuring(node, [&] {
      FileHandle fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      EXPECT_TRUE(fd.valid()) << rel;
    })) << rel;
  }
}

TEST_F(OpenBeneath, FoldersForDownloads) {
  struct Case {
    const char* relative;
    MissingFolders missing;
    const char* error;  // "" when it opens
    const char* made;   // a folder that exists afterwards, below the chosen one
    bool outside;       // the error is a refusal (leadsOutside), not a failure of the system
    const char* shown = "";
  } cases[] = {
      {"", MissingFolders::Fail, "", "", false},
      {"a/b", MissingFolders::Fail, "", "a/b", false},
      {"new/inner", MissingFolders::Fail, "open new/inner: no such file or directory", "", false},
      {"new/inner", MissingFolders::Create, "", "new/inner", false},
      {"away/b", MissingFolders::Create, "symbolic link in the path: away/b", "", true},
      {"near", MissingFolders::Fail, "symbolic link in the path: near", "", true},
      {"a/../..", MissingFolders::Create, "not below the chosen folder: a/../..", "", true},
      {"top.txt/x", MissingFolders::Create, "open top.txt/x: not a directory", "", false},
      // The system's texts name the folder as the caller shows it; refusals keep the relative path.
      {"top.txt/x", MissingFolders::Create, "open /shown/top.txt/x: not a directory", "", false,
       "/shown/top.txt/x"},
      {"away/b", MissingFolders::Fail, "symbolic link in the path: away/b", "", true,
       "/shown/away/b"},
  };
  for (const auto& c : cases) {
    auto got = openFolderBeneath(base_.get(), c.relative, c.missing, c.shown);
    if (*c.error == '\0') {
      ASSERT_TRUE(got) << c.relative << ": " << got.error().text;
      struct stat info {};
      ASSERT_EQ(::fstat(got->get(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.relative;
    } else {
      ASSERT_FALSE(got) << c.relative;
      EXPECT_EQ(got.error().text, c.error) << c.relative;
      EXPECT_EQ(leadsOutside(got.error()), c.outside) << c.relative;
    }
    if (*c.made != '\0') {
      EXPECT_TRUE(fs::is_directory(chosen_ / c.made)) << c.relative;
    }
  }
  // nothing was made through the link
  EXPECT_FALSE(fs::exists(outside_ / "b" / "b"));
}

// A folder the user may enter and write but not list (a drop box): downloads went into it by path
// before they went through folder handles, and still do. The check runs in a child process that
// is not the superuser (whom permissions never stop), as the folder's owner.
TEST(OpenBeneathDropBox, AFolderThatMayNotBeListedStillTakesDownloads) {
  test::TempDir root;
  const fs::path box = root.path() / "box";
  fs::create_directories(box);
  const bool superuser = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (superuser) {
    ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
    ASSERT_EQ(::chown(box.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod(box.c_str(), 0300), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (superuser && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(10);
    auto chosen = openChosenFolder(box.string());
    if (!chosen) ::_exit(11);
    auto inner = openFolderBeneath(chosen->get(), "photos/2026", MissingFolders::Create);
    if (!inner) ::_exit(12);
    const int fd = ::openat(inner->get(), "a.part", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, "bytes", 5) != 5 || ::close(fd) != 0) ::_exit(13);
    if (::renameat(inner->get(), "a.part", inner->get(), "a.jpg") != 0) ::_exit(14);
    syncFolder(inner->get());
    syncFolder(chosen->get());  // not readable: nothing to sync, and no failure
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(box.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 setuid, 11 chosen folder, 12 folder below, 13 file, 14 rename";
  std::ifstream saved(box / "photos" / "2026" / "a.jpg");
  std::string text;
  saved >> text;
  EXPECT_EQ(text, "bytes");
}

}  // namespace
}  // namespace tamrok
