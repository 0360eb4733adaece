// The settings file on real systems: a config.json kept as a link, saves that never finished,
// XDG base folders that do not exist yet, and an old settings file that cannot be read today.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings/app_paths.h"
#include "app/settings/config_file.h"
#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

mode_t modeOf(const fs::path& p) {
  struct stat info {};
  EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
  return info.st_mode & 07777;
}

TEST(SettingsFileSafety, ALinkedSettingsFileStaysALink) {
  test::TempDir dir;
  const fs::path config = dir.path() / "cfg";
  struct Case {
    const char* name;
    fs::path linkTo;  // as written into the link
    fs::path target;  // the file it names
  } cases[] = {
      {"relative link", fs::path("..") / "dotfiles" / "tamrok.json",
       dir.path() / "dotfiles" / "tamrok.json"},
      {"absolute link", dir.path() / "abs" / "settings.json", dir.path() / "abs" / "settings.json"},
      {"link to a missing file", fs::path("..") / "later" / "new.json",
       dir.path() / "later" / "new.json"},
  };
  for (const auto& c : cases) {
    fs::remove_all(config);
    fs::create_directories(config);
    fs::create_directories(c.target.parent_path());
    fs::create_symlink(c.linkTo, config / "config.json");

    AppConfig settings;
    settings.DownloadDir = std::string("/saved/") + c.name;
    ASSERT_TRUE(saveConfigFile(config.string(), settings)) << c.name;
    EXPECT_TRUE(fs::is_symlink(config / "config.json")) << c.name;
    EXPECT_EQ(fs::read_symlink(config / "config.json"), c.linkTo) << c.name;
    EXPECT_EQ(readFile(c.target), *encodeConfig(settings)) << c.name;
    EXPECT_EQ(loadConfigFile(config.string()).DownloadDir, settings.DownloadDir) << c.name;
    // nothing left beside the link or the file
    for (const fs::path& folder : {config, c.target.parent_path()}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << c.name << ": " << entry.path();
      }
    }
  }
}

TEST(SettingsFileSafety, StaleTemporaryFilesGoAtTheNextLoad) {
  test::TempDir dir;
  const fs::path config = dir.path() / "cfg";
  writeFile(config / "config.json", "{\"download_dir\": \"/d\"}");
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool old;  // last changed two hours ago
    bool removed;
  } cases[] = {
      // a process that has ended (no such pid can exist)
      {"config.json.tmp-99999999-0", false, true},
      // a save under way in a live process, and this process's own
      {"config.json.tmp-" + alive + "-3", false, false},
      {"config.json.tmp-" + std::to_string(::getpid()) + "-4", false, false},
      // far older than any save takes
      {"config.json.tmp-" + alive + "-5", true, true},
      {"config.json.tmp-odd", true, true},
      {"config.json.tmp-odd-new", false, false},
      // not a temporary file of the settings
      {"other.json.tmp-99999999-0", true, false},
      {"config.json.bak", true, false},
  };
  for (const auto& c : cases) {
    const fs::path p = config / c.name;
    writeFile(p, "partial");
    if (c.old) {
      fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
  }
  EXPECT_EQ(loadConfigFile(config.string()).DownloadDir, "/d");
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(config / c.name), c.removed) << c.name;
}

TEST(SettingsFileSafety, MissingBaseFoldersAreMadePrivate) {
  test::TempDir dir;
  const fs::path existing = dir.path() / "home";
  fs::create_directories(existing);
  ::chmod(existing.c_str(), 0755);
  const AppPaths paths{(existing / ".config" / "tamrok").string(),
                       (existing / ".local" / "share" / "tamrok" / "transfers").string()};
  makeBaseFolders(paths);
  EXPECT_EQ(modeOf(existing), 0755u) << "an existing folder keeps its mode";
  for (const fs::path& made :
       {existing / ".config", existing / ".local", existing / ".local/share"}) {
    EXPECT_EQ(modeOf(made), 0700u) << made;
  }
  // only the base folders: the program's own are made by the program, later
  EXPECT_FALSE(fs::exists(existing / ".config" / "tamrok"));
  EXPECT_FALSE(fs::exists(existing / ".local" / "share" / "tamrok"));
}

TEST(SettingsFileSafety, AnUnreadableOldFileIsTriedAgainNextStart) {
  test::TempDir dir;
  const fs::path oldDir = dir.path() / "old";
  const fs::path newDir = dir.path() / "new";
  // A folder where the file should be cannot be read, whoever runs the test.
  fs::create_directories(oldDir / "config.json");
  EXPECT_FALSE(adoptOldSettings(oldDir.string(), newDir.string()));
  EXPECT_FALSE(fs::exists(newDir / "config.json")) << "an empty file would end the carrying over";

  if (::geteuid() != 0) {  // permissions do not stop the superuser
    fs::remove(oldDir / "config.json");
    writeFile(oldDir / "config.json", "{\"download_dir\": \"/kept\"}");
    ::chmod((oldDir / "config.json").c_str(), 0);
    EXPECT_FALSE(adoptOldSettings(oldDir.string(), newDir.string()));
    EXPECT_FALSE(fs::exists(newDir / "config.json"));
    ::chmod((oldDir / "config.json").c_str(), 0600);
  } else {
    fs::remove(oldDir / "config.json");
    writeFile(oldDir / "config.json", "{\"download_dir\": \"/kept\"}");
  }
  // readable again at a later start: carried over once
  EXPECT_TRUE(adoptOldSettings(oldDir.string(), newDir.string()));
  EXPECT_EQ(loadConfigFile(newDir.string()).DownloadDir, "/kept");
  EXPECT_FALSE(adoptOldSettings(oldDir.string(), newDir.string()));
}

}  // namespace
}  // namespace tamrok
