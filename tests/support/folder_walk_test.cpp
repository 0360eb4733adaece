// What the folder walk says each entry is: the sender refuses devices, pipes and sockets from
// this alone, without opening them.

#include "support/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "helpers/temp_dir.h"
#include "support/file_handle.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

TEST(FolderWalkKinds, EachEntryIsNamedForWhatItIs) {
  test::TempDir dir;
  std::ofstream(dir.path() / "file.txt") << "x";
  fs::create_directories(dir.path() / "sub");
  std::ofstream(dir.path() / "sub" / "inner.txt") << "y";
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("file.txt", (dir.path() / "link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir.path() / "link-to-device").c_str()), 0);
  // A bound socket leaves its node in the folder.
  FileHandle sock(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_TRUE(sock.valid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (dir.path() / "sock").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A character device (the same numbers as /dev/null) where the system lets us make one.
  const bool haveDevice = ::mknod((dir.path() / "tty").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  std::map<std::string, WalkKind> want = {
      {"file.txt", WalkKind::File}, {"sub/inner.txt", WalkKind::File},  {"pipe", WalkKind::Special},
      {"link", WalkKind::Link},     {"link-to-device", WalkKind::Link}, {"sock", WalkKind::Special},
  };
  if (haveDevice) want["tty"] = WalkKind::Special;

  auto walked = walkFolder(dir.str());
  ASSERT_TRUE(walked) << walked.error().text;
  std::map<std::string, WalkKind> got;
  for (const WalkEntry& e : *walked) got[e.relativePath] = e.kind;
  EXPECT_EQ(got, want);

  // A root that is not a folder is taken as it is reached (through a link too).
  struct RootCase {
    fs::path root;
    WalkKind kind;
  } roots[] = {
      {dir.path() / "file.txt", WalkKind::File},
      {dir.path() / "link", WalkKind::File},
      {dir.path() / "pipe", WalkKind::Special},
      {dir.path() / "link-to-device", WalkKind::Special},
  };
  for (const auto& c : roots) {
    auto one = walkFolder(c.root.string());
    ASSERT_TRUE(one) << c.root;
    ASSERT_EQ(one->size(), 1u) << c.root;
    EXPECT_EQ(one->front().relativePath, ".");
    EXPECT_EQ(one->front().kind, c.kind) << c.root;
  }
}

}  // namespace
}  // namespace tamrok
