/*
 * Exercises loading, changing and saving the settings through App, on a temporary home and with a
 * fake shell. makeApp() builds an App on the folders below that home and starts it, so making a
 * second one acts as a restart that reads what the first one saved. UpdateConfig() needs a
 * session, which signIn() supplies. The tests then compare the settings in memory, from
 * GetConfig(), with the bytes in config.json.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/bindings/bindings.h"
#include "helpers/fake_shell.h"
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

class Settings : public ::testing::Test {
 protected:
  // Spelled out by hand, so it has to stay in step with AppPaths::fromHome(); otherwise
  // writeConfig() would put the file where the App does not look.
  fs::path configDir() const { return home_.path() / "AppData" / "Roaming" / "Tamrok"; }
  fs::path configFile() const { return configDir() / "config.json"; }
  // Creates the folder itself because the tests write the file before any App has been started.
  void writeConfig(const std::string& text) {
    fs::create_directories(configDir());
    std::ofstream(configFile(), std::ios::binary) << text;
  }
  std::unique_ptr<App> makeApp() {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->startup(shell_, test::fixedSources("http://127.0.0.1:9"));
    return app;
  }
  // Sets the session directly, without a login call; that is enough for UpdateConfig() to accept
  // changes.
  static void signIn(App& app) { app.setSession({"u1", "token", ""}); }

  test::TempDir home_;
  // A fixture member, so it outlives the Apps that the test bodies create and hand it to.
  test::FakeShell shell_;
};

TEST_F(Settings, FoldersFromTheHomeFolder) {
  auto paths = AppPaths::fromHome("/home/x");
  EXPECT_EQ(paths.configDir, "/home/x/AppData/Roaming/Tamrok");
  EXPECT_EQ(paths.storageDir, "/home/x/AppData/Local/Tamrok/transfers");
  // An empty home gives relative folders with no leading slash; "/AppData" would point at the root
  // of the file system.
  auto relative = AppPaths::fromHome("");
  EXPECT_EQ(relative.configDir, "AppData/Roaming/Tamrok");
  EXPECT_EQ(relative.storageDir, "AppData/Local/Tamrok/transfers");
}

TEST_F(Settings, StartWithoutFileCreatesFolders) {
  auto app = makeApp();
  EXPECT_EQ(app->GetConfig().DownloadDir, "");
  EXPECT_TRUE(fs::is_directory(configDir()));
  EXPECT_TRUE(fs::is_directory(home_.path() / "AppData" / "Local" / "Tamrok" / "transfers"));
  // Starting makes the folders but no settings file; that appears only with a saved update.
  EXPECT_FALSE(fs::exists(configFile()));
}

TEST_F(Settings, LoadingIsLenient) {
  struct Case {
    const char* file;
    const char* want;
  } cases[] = {
      {R"({"download_dir": "/d"})", "/d"},
      {R"({"Download_DIR": "/ci"})", "/ci"},
      {R"({"DOWNLOAD_DIR": "/ci", "download_dir": "/exact"})", "/exact"},
      {R"({"download_dir": 5})", ""},
      {R"({"download_dir": null, "other": 1})", ""},
      {R"({"other": "x"})", ""},
      {"not json", ""},
      {R"(["download_dir"])", ""},
      {"", ""},
  };
  // The same file is overwritten for each case and read by a new App. A value of the wrong type, a
  // document that is not an object and unparsable text all end as "", without stopping the start.
  // With two spellings of the key present, the exact one wins even though it comes second.
  for (const auto& c : cases) {
    writeConfig(c.file);
    EXPECT_EQ(makeApp()->GetConfig().DownloadDir, c.want) << c.file;
  }
}

TEST_F(Settings, UpdateNeedsSignIn) {
  auto app = makeApp();
  auto st = app->UpdateConfig(R"({"download_dir": "/x"})");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "not authenticated");
  // The refusal has to come before anything is written.
  EXPECT_FALSE(fs::exists(configFile()));
}

TEST_F(Settings, UpdateWritesTheExactShape) {
  struct Case {
    const char* input;
    const char* wantFile;
    const char* wantDir;
  } cases[] = {
      {R"({"download_dir": "/home/u/Downloads"})",
       "{\n  \"download_dir\": \"/home/u/Downloads\"\n}", "/home/u/Downloads"},
      {"{}", "{\n  \"download_dir\": \"\"\n}", ""},
      {R"({"download_dir": "/a", "theme": "dark"})", "{\n  \"download_dir\": \"/a\"\n}", "/a"},
      {R"({"download_dir": "C:\\Users\\<me>&"})",
       "{\n  \"download_dir\": \"C:\\\\Users\\\\\\u003cme\\u003e\\u0026\"\n}", "C:\\Users\\<me>&"},
      {"null", "{\n  \"download_dir\": \"\"\n}", ""},
  };
  // Each round starts from the file the previous one saved, which shows that an update replaces
  // the settings instead of merging: after "/home/u/Downloads" is saved, "{}" leaves "" and not
  // the old folder.
  for (const auto& c : cases) {
    auto app = makeApp();
    signIn(*app);
    ASSERT_TRUE(app->UpdateConfig(c.input)) << c.input;
    EXPECT_EQ(readFile(configFile()), c.wantFile) << c.input;
    EXPECT_EQ(app->GetConfig().DownloadDir, c.wantDir);
    // What was written loads back the same.
    EXPECT_EQ(makeApp()->GetConfig().DownloadDir, c.wantDir);
  }
  struct stat info {};
  ASSERT_EQ(::stat(configFile().c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::exists(configFile().string() + ".tmp"));
}

TEST_F(Settings, RejectedUpdateKeepsPreviousSettings) {
  auto app = makeApp();
  signIn(*app);
  ASSERT_TRUE(app->UpdateConfig(R"({"download_dir": "/keep"})"));
  // The columns show where the parser gives up on a literal. In "not json" the n could begin null,
  // and the o at column 2 breaks it. In the last text the object closes at column 22, "tr" at 24
  // and 25 could begin true, and the a at column 26 breaks it.
  struct Case {
    const char* text;
    std::string wantError;
  } cases[] = {
      {"not json",
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; "
       "last read: 'no'"},
      {R"({"download_dir": 5})", "json: cannot decode number into \"download_dir\" (string)"},
      {"[1]", "json: cannot decode array into settings"},
      {R"({"download_dir": "/x"} trailing)",
       "parse error at line 1, column 26: syntax error while parsing value - invalid literal; "
       "last read: '\"/x\"} tra'; expected end of input"},
  };
  for (const Case& c : cases) {
    auto st = app->UpdateConfig(c.text);
    // error() is read only after a failure; an unexpected success shows up as "<succeeded>" in the
    // mismatch.
    EXPECT_EQ(st ? "<succeeded>" : st.error().text, c.wantError) << c.text;
    EXPECT_EQ(app->GetConfig().DownloadDir, "/keep") << c.text;
  }
  EXPECT_EQ(readFile(configFile()), "{\n  \"download_dir\": \"/keep\"\n}");
}

TEST_F(Settings, SaveFailureStillChangesMemory) {
  auto app = makeApp();
  signIn(*app);
  // A folder where the file should be makes the rename fail.
  fs::create_directories(configFile());
  auto st = app->UpdateConfig(R"({"download_dir": "/new"})");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text.find("config.json"), std::string::npos) << st.error().text;
  // Unlike rejected input, a failed save does not roll back: the caller gets an error while the
  // new folder is already in force in this App.
  EXPECT_EQ(app->GetConfig().DownloadDir, "/new");
}

}  // namespace
}  // namespace tamrok
