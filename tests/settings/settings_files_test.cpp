// The settings file and folders on disk: permission bits of the folders the client creates, and
// saves that run at the same time.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

class SettingsFiles : public ::testing::Test {
 protected:
  std::unique_ptr<App> makeApp() {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->startup(shell_, test::fixedSources("http://127.0.0.1:9"));
    app->setSession({"u1", "token", ""});
    return app;
  }
  fs::path configDir() const { return home_.path() / "AppData" / "Roaming" / "Tamrok"; }

  test::TempDir home_;
  test::FakeShell shell_;
};

// Restores the process's umask when the test ends.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  // Runs on an early return from a failed ASSERT too, so the mask does not leak into later tests.
  ~UmaskScope() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Keeps the permission, setuid, setgid and sticky bits and drops the file type. If stat fails, the
// zeroed struct gives mode 0.
mode_t modeOf(const fs::path& p) {
  struct stat info {};
  EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
  return info.st_mode & 07777;
}

TEST_F(SettingsFiles, FoldersAreCreatedWith0755) {
  {
    UmaskScope open(0);  // nothing masked: the bits asked for are the bits given
    auto app = makeApp();
    ASSERT_TRUE(app->UpdateConfig(R"({"download_dir": "/d"})"));
  }
  const fs::path home = home_.path();
  // The parents are listed too, since folders made along the way must get the same mode as the
  // last one.
  for (const fs::path& folder : {home / "AppData", home / "AppData" / "Roaming", configDir(),
                                 home / "AppData" / "Local", home / "AppData" / "Local" / "Tamrok",
                                 home / "AppData" / "Local" / "Tamrok" / "transfers"}) {
    EXPECT_EQ(modeOf(folder), 0755u) << folder;
  }
}

TEST_F(SettingsFiles, UmaskStillApplies) {
  // 0755 with 077 masked out leaves 0700.
  UmaskScope strict(077);
  auto app = makeApp();
  EXPECT_EQ(modeOf(configDir()), 0700u);
  EXPECT_EQ(modeOf(home_.path() / "AppData" / "Local" / "Tamrok" / "transfers"), 0700u);
}

TEST_F(SettingsFiles, ConcurrentUpdatesEachSucceed) {
  auto app = makeApp();
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  // Sized before the threads start, and each thread appends only to its own entry, so no lock is
  // needed.
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Thread 2 in round 5 writes {"download_dir": "/t2/5"}.
        const std::string text =
            R"({"download_dir": "/t)" + std::to_string(t) + "/" + std::to_string(i) + "\"}";
        if (Status s = app->UpdateConfig(text); !s) failures[t].push_back(s.error().text);
      }
    });
  }
  // The failure lists and the folder may be read only once all writers have finished.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(failures[t].empty())
        << failures[t].size() << " failed, first: " << failures[t].front();
  }
  // One whole file is left, holding one of the values, and no temporary file beside it.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(configDir())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"config.json"});
  std::ifstream in(configDir() / "config.json");
  std::stringstream text;
  text << in.rdbuf();
  // Which thread saves last is open, so only the start and end are checked; a cut or mixed file
  // would fail here.
  EXPECT_TRUE(text.str().starts_with("{\n  \"download_dir\": \"/t")) << text.str();
  EXPECT_TRUE(text.str().ends_with("\"\n}")) << text.str();
}

TEST_F(SettingsFiles, SaveErrorNamesTheSettingsFile) {
  auto app = makeApp();
  // A folder where the file should be makes the rename fail.
  fs::create_directories(configDir() / "config.json");
  Status s = app->UpdateConfig(R"({"download_dir": "/new"})");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text,
            "rename " + (configDir() / "config.json").string() + ": is a directory");
  // The failed save must also have removed its temporary file, leaving just the blocking folder.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(configDir())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"config.json"});
}

}  // namespace
}  // namespace tamrok
