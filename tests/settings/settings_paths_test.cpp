/*
 * Checks where the client keeps its settings and transfers, and how a settings file in an older
 * folder is taken over. The path tests pass a home string and a lookup function in place of the
 * process environment, so their results do not depend on the machine's own variables. The adoption
 * tests build both folders under a temporary home and call adoptOldSettings() with the old folder
 * first. They then look at the outcome as raw bytes, through loadConfigFile() or through a whole
 * App.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/app.h"
#include "app/settings/app_paths.h"
#include "app/settings/config_file.h"
#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

// The map is moved into the closure, so the lookup owns its variables and stays valid once the
// argument is gone. A missing name gives nullopt, while a name mapped to "" gives an empty string;
// the cases below need that difference between unset and empty.
EnvLookup fakeEnvironment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// with the expected text.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An ofstream does not create folders, so the parents are made first. The temporary stream is
// closed at the end of the statement, which puts the text on disk before the next call reads it.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(SettingsPaths, XdgBaseDirectories) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* home;
    const char* config;
    const char* storage;
  } cases[] = {
      {"unset", {}, "/home/x", "/home/x/.config/tamrok", "/home/x/.local/share/tamrok/transfers"},
      {"set",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       "/home/x",
       "/cfg/tamrok",
       "/data/tamrok/transfers"},
      {"only config set",
       {{"XDG_CONFIG_HOME", "/cfg/"}},
       "/home/x",
       "/cfg/tamrok",
       "/home/x/.local/share/tamrok/transfers"},
      {"relative values are ignored",
       {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./data"}},
       "/home/x",
       "/home/x/.config/tamrok",
       "/home/x/.local/share/tamrok/transfers"},
      {"empty values are ignored",
       {{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}},
       "/home/x",
       "/home/x/.config/tamrok",
       "/home/x/.local/share/tamrok/transfers"},
      {"unknown home, nothing set", {}, "", ".config/tamrok", ".local/share/tamrok/transfers"},
      {"unknown home, absolute values",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       "",
       "/cfg/tamrok",
       "/data/tamrok/transfers"},
  };
  for (const auto& c : cases) {
    AppPaths paths = xdgPaths(c.home, fakeEnvironment(c.env));
    // Normalising is purely textual and lets a doubled slash pass: "/cfg/" joined with "/tamrok"
    // may give "/cfg//tamrok", which becomes "/cfg/tamrok".
    EXPECT_EQ(fs::path(paths.configDir).lexically_normal(), fs::path(c.config)) << c.name;
    EXPECT_EQ(fs::path(paths.storageDir).lexically_normal(), fs::path(c.storage)) << c.name;
    // This build's layout is the XDG one.
    AppPaths system = systemPaths(c.home, fakeEnvironment(c.env));
    // Compared without normalising, so both functions have to agree to the character.
    EXPECT_EQ(system.configDir, paths.configDir) << c.name;
    EXPECT_EQ(system.storageDir, paths.storageDir) << c.name;
  }
}

TEST(SettingsPaths, OldSettingsFolderIsTheProfileLayout) {
  EXPECT_EQ(oldSettingsDir("/home/x"), "/home/x/AppData/Roaming/Tamrok");
}

class OldSettings : public ::testing::Test {
 protected:
  fs::path oldDir() const { return home_.path() / "AppData" / "Roaming" / "Tamrok"; }
  fs::path newDir() const { return home_.path() / ".config" / "tamrok"; }
  test::TempDir home_;
};

TEST_F(OldSettings, ReadOnceAndSavedToTheNewPlace) {
  // The key differs in case from the one the client writes, and "other" is no setting of its own:
  // the first has to be recognised and the second dropped on saving.
  const std::string old = "{\"Download_Dir\": \"/srv/in\", \"other\": 1}";
  writeFile(oldDir() / "config.json", old);
  EXPECT_TRUE(adoptOldSettings(oldDir().string(), newDir().string()));
  // Saved in the client's own shape; the old file is untouched.
  EXPECT_EQ(readFile(newDir() / "config.json"), "{\n  \"download_dir\": \"/srv/in\"\n}");
  EXPECT_EQ(readFile(oldDir() / "config.json"), old);
  // No startup() is called, so the adopted value has to be visible on a merely constructed App.
  App app(AppPaths{newDir().string(), (home_.path() / "store").string()});
  EXPECT_EQ(app.GetConfig().DownloadDir, "/srv/in");

  // Once the new file exists, a later change of the old one is never read.
  writeFile(oldDir() / "config.json", "{\"download_dir\": \"/elsewhere\"}");
  EXPECT_FALSE(adoptOldSettings(oldDir().string(), newDir().string()));
  EXPECT_EQ(loadConfigFile(newDir().string()).DownloadDir, "/srv/in");
}

TEST_F(OldSettings, NothingToCarryOver) {
  struct Case {
    const char* name;
    bool oldFile;
    bool newFile;
  } cases[] = {{"no old file", false, false}, {"new file already there", true, true}};
  for (const auto& c : cases) {
    // The cases share one temporary home, so both trees are cleared first; remove_all() accepts a
    // path that does not exist.
    fs::remove_all(home_.path() / "AppData");
    fs::remove_all(home_.path() / ".config");
    if (c.oldFile) writeFile(oldDir() / "config.json", "{\"download_dir\": \"/old\"}");
    if (c.newFile) writeFile(newDir() / "config.json", "{\"download_dir\": \"/new\"}");
    EXPECT_FALSE(adoptOldSettings(oldDir().string(), newDir().string())) << c.name;
    // A call that adopts nothing must not leave an empty or default file behind, since such a file
    // would block a later adoption.
    EXPECT_EQ(fs::exists(newDir() / "config.json"), c.newFile) << c.name;
    if (c.newFile) {
      EXPECT_EQ(loadConfigFile(newDir().string()).DownloadDir, "/new") << c.name;
    }
    // Nothing is created on the old side.
    EXPECT_EQ(fs::exists(oldDir()), c.oldFile) << c.name;
  }
}

TEST_F(OldSettings, SameFolderIsLeftAlone) {
  writeFile(oldDir() / "config.json", "{\"download_dir\": \"/old\"}");
  // The one file is both source and destination, so it already counts as the new file and nothing
  // is adopted.
  EXPECT_FALSE(adoptOldSettings(oldDir().string(), oldDir().string()));
}

}  // namespace
}  // namespace tamrok
