#pragma once
// A signed-in App started against a real loopback server, with a folder for local files and a
// shell that records every event: the common ground of the transfer tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"

namespace tamrok::test {

class RelayFixture : public ::testing::Test {
 protected:
  void SetUp() override { app_ = startApp(server_.url()); }

  std::unique_ptr<App> startApp(const std::string& apiURL) {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->startup(shell_, fixedSources(apiURL));
    app->setSession({"me-1", "tok-1", ""});
    return app;
  }

  // Writes `bytes` to `relative` under the files folder (folders made as needed).
  std::string writeFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = files_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Everything in `dir`, as names relative to it, sorted.
  static std::vector<std::string> listTree(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      out.push_back(std::filesystem::relative(e.path(), dir).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<FakeShell::Event> events(const std::string& name) const {
    std::vector<FakeShell::Event> out;
    for (const auto& e : shell_.events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> out;
    for (const auto& e : shell_.eventsBesideLedger()) out.push_back(e.name);
    return out;
  }

  static std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
  }

  TempDir home_;
  TempDir files_;
  FakeShell shell_;
  TestHttpServer server_;
  std::unique_ptr<App> app_;
};

}  // namespace tamrok::test
