// A device or pipe inside a folder being sent is refused from the walk's look at it, never
// opened: opening a serial port already changes its lines, whatever is read afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_handle.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

using test::TestResponse;

class SpecialFilesTest : public test::RelayFixture {};

TEST_F(SpecialFilesTest, DevicesAndPipesInASentFolderAreNeverOpened) {
  server_.route("POST", "/api/v1/relay/upload/*", TestResponse{201, {}, "{}"});
  const std::filesystem::path box = files_.path() / "Box";
  writeFile("Box/a.txt", "a");
  std::vector<std::string> special = {"b-pipe"};
  ASSERT_EQ(::mkfifo((box / "b-pipe").c_str(), 0600), 0);
  // The numbers of /dev/null: opening it would succeed, and be seen below.
  if (::mknod((box / "c-device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    special.push_back("c-device");
  }

  FileHandle watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.valid());
  for (const std::string& name : special) {
    ASSERT_GE(::inotify_add_watch(watch.get(), (box / name).c_str(), IN_OPEN), 0) << name;
  }

  ASSERT_TRUE(app_->SendFolder(box.string(), "peer-7"));
  const auto errors = events("folder-file-error");
  ASSERT_EQ(errors.size(), special.size());
  for (std::size_t i = 0; i < special.size(); ++i) {
    EXPECT_EQ(errors[i].payload->at("error"), "not a regular file: " + special[i]);
  }
  EXPECT_EQ(events("folder-file-complete").size(), 1u);
  alignas(inotify_event) char buf[4096];
  EXPECT_LT(::read(watch.get(), buf, sizeof buf), 0) << "a special file was opened";
}

}  // namespace
}  // namespace tamrok
