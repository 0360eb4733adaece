/*
 * Drives the operations offered to the page by name through callBound, against an App rooted in a
 * temporary home and a FakeShell that records dialogs. The fixture builds and starts a new App for
 * each test, so no session or setting carries over from one to the next. Arguments go in as a JSON
 * value and a Result comes back, which the cases compare by value or by exact error text. Tests
 * that need a user call setSession first; before that, the operations tied to an account answer
 * "not authenticated".
 */
#include "app/bindings/bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/app.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

using json::Value;

class Bindings : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    // No test here starts a server on this address, so an operation that gets as far as the
    // network fails.
    app_->startup(shell_, test::fixedSources("http://127.0.0.1:9"));
  }
  // The default is an empty array, not null or an object, because anything but an array is refused
  // before the arguments are counted.
  Result<Value> call(std::string_view name, Value args = Value::array()) {
    return callBound(*app_, name, args);
  }

  test::TempDir home_;
  test::FakeShell shell_;
  // Declared last so that it is destroyed first: the App was started with shell_ and has its paths
  // under home_.
  std::unique_ptr<App> app_;
};

// The cases fix the order of the checks: the name, the array shape, the count, then each type.
// IsDir with an object is told about the array, not about a missing argument. Names match by exact
// case, so "greet" is unknown even with a valid argument, and null does not pass for a string.
TEST_F(Bindings, ArgumentsAreCheckedBeforeAnyCall) {
  struct Case {
    const char* method;
    Value args;
    const char* wantError;
  } cases[] = {
      {"Nope", Value::array(), "unknown method: Nope"},
      {"greet", Value::array({"x"}), "unknown method: greet"},
      {"Greet", Value::array(), "Greet: expected 1 argument, got 0"},
      {"Greet", Value::array({"a", "b"}), "Greet: expected 1 argument, got 2"},
      {"Greet", Value::array({5}), "Greet: argument 1 must be a string"},
      {"Greet", Value::array({nullptr}), "Greet: argument 1 must be a string"},
      {"GetConfig", Value::array({1}), "GetConfig: expected 0 arguments, got 1"},
      {"IsDir", Value::object(), "IsDir: arguments must be an array"},
      {"PickFile", Value::array({"x"}), "PickFile: expected 0 arguments, got 1"},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.args);
    ASSERT_FALSE(r) << c.method;
    EXPECT_EQ(r.error().text, c.wantError);
  }
  // FakeShell records each showDialog call, so an empty list proves that the PickFile case with a
  // surplus argument stopped before its dialog.
  EXPECT_TRUE(shell_.dialogs().empty()) << "a rejected call must not open a dialog";
}

// An empty ID would address the collection itself (DELETE /api/v1/contacts/); every argument
// that names a record is refused while empty, with the error the page sees, before any request
// (the API address here answers nothing, so a request would fail with another text).
TEST_F(Bindings, EmptyIdentifiersAreRefusedBeforeAnyRequest) {
  // Signed in, so that a refusal below cannot come from a missing session.
  app_->setSession({"me", "token", "refresh"});
  struct Case {
    const char* method;
    Value args;
    const char* wantError;
  } cases[] = {
      {"RemoveContact", Value::array({""}), "RemoveContact: argument 1 must be a non-empty ID"},
      {"AcceptContactRequest", Value::array({""}),
       "AcceptContactRequest: argument 1 must be a non-empty ID"},
      {"SendContactRequest", Value::array({""}),
       "SendContactRequest: argument 1 must be a non-empty ID"},
      {"CancelTransfer", Value::array({""}), "CancelTransfer: argument 1 must be a non-empty ID"},
      {"AcceptTransfer", Value::array({""}), "AcceptTransfer: argument 1 must be a non-empty ID"},
      {"DeclineTransfer", Value::array({""}), "DeclineTransfer: argument 1 must be a non-empty ID"},
      {"MarkNotificationRead", Value::array({""}),
       "MarkNotificationRead: argument 1 must be a non-empty ID"},
      {"DownloadFile", Value::array({"", "/tmp/x"}),
       "DownloadFile: argument 1 must be a non-empty ID"},
      {"SendFile", Value::array({"", "/tmp/x"}), "SendFile: argument 1 must be a non-empty ID"},
      {"SendFolder", Value::array({"/tmp", ""}), "SendFolder: argument 2 must be a non-empty ID"},
      {"PauseDownload", Value::array({""}), "PauseDownload: argument 1 must be a non-empty ID"},
      {"DismissTransfer", Value::array({""}), "DismissTransfer: argument 1 must be a non-empty ID"},
      {"ResumeDownload", Value::array({""}), "ResumeDownload: argument 1 must be a non-empty ID"},
      // The type is still checked first.
      {"RemoveContact", Value::array({7}), "RemoveContact: argument 1 must be a string"},
  };
  std::size_t idArguments = 0;
  for (const auto& row : bindingTable()) {
    idArguments += std::count(row.args.begin(), row.args.end(), ArgType::Id);
  }
  // One case is about the type and is left out of the count, which leaves 13 for the IDs. A 14th
  // ID argument in bindingTable() fails here until a case is added above.
  EXPECT_GE(std::size(cases) - 1, idArguments) << "an ID argument of the table has no case";
  for (const auto& c : cases) {
    auto r = call(c.method, c.args);
    ASSERT_FALSE(r) << c.method;
    EXPECT_EQ(r.error().text, c.wantError);
  }
  // A non-empty ID goes through to the operation (which then fails on the absent service).
  auto through = call("RemoveContact", Value::array({"u1"}));
  ASSERT_FALSE(through);
  // Only the absence of the refusal is checked, since the exact text depends on how the request
  // fails.
  EXPECT_EQ(through.error().text.find("non-empty ID"), std::string::npos);
}

TEST_F(Bindings, GreetNamesTheSignedInUser) {
  auto out = call("Greet", Value::array({"Ada"}));
  ASSERT_TRUE(out);
  // Greet works without a session too: the user ID is then empty and the text ends in a space.
  EXPECT_EQ(*out, "Hello Ada! You are logged in as ");
  app_->setSession({"user-7", "t", ""});
  EXPECT_EQ(*call("Greet", Value::array({"Ada"})), "Hello Ada! You are logged in as user-7");
}

// Signed out, the argument check still comes before the session check: ListTransfers with a
// surplus argument reports the count, not "not authenticated".
TEST_F(Bindings, LedgerOperations) {
  struct Case {
    const char* method;
    Value args;
    const char* wantError;  // "" for success
  } signedOut[] = {
      {"ListTransfers", Value::array(), "not authenticated"},
      {"DismissTransfer", Value::array({"t1"}), "not authenticated"},
      {"ResumeDownload", Value::array({"t1"}), "not authenticated"},
      {"ListTransfers", Value::array({"x"}), "ListTransfers: expected 0 arguments, got 1"},
  };
  for (const auto& c : signedOut) {
    auto r = call(c.method, c.args);
    ASSERT_FALSE(r) << c.method;
    EXPECT_EQ(r.error().text, c.wantError) << c.method;
  }
  app_->setSession({"me", "token", ""});
  EXPECT_EQ(*call("ListTransfers"), Value::array());
  // Dismissing an unknown transfer succeeds with null, so repeating it does no harm, while
  // resuming an unknown one is an error that names the ID.
  EXPECT_EQ(*call("DismissTransfer", Value::array({"gone"})), Value(nullptr));
  auto resume = call("ResumeDownload", Value::array({"t1"}));
  ASSERT_FALSE(resume);
  EXPECT_EQ(resume.error().text, "nothing to resume: t1");
}

TEST_F(Bindings, ConfigIsTheFolderAndTheTheme) {
  auto out = call("GetConfig");
  ASSERT_TRUE(out);
  // Comparing the dumped text also fixes the key order and shows that no other field reaches the
  // page. Reading needs no session; the update below does.
  EXPECT_EQ(out->dump(), R"({"download_dir":"","theme":"system"})");
  auto update = call("UpdateConfig", Value::array({"{}"}));
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().text, "not authenticated");
}

// A cancelled dialog is a success, not an error: pickers of a single path return "", and
// PickMultipleFiles returns null instead of an empty array. An empty queue and a queued
// DialogChoice{} both stand for cancelling.
TEST_F(Bindings, Pickers) {
  using shell::DialogChoice;
  using shell::DialogKind;
  struct Case {
    const char* method;
    Value args;
    std::optional<Result<DialogChoice>> answer;  // nullopt: queue empty
    DialogKind wantKind;
    const char* wantTitle;
    const char* wantName;
    Value wantResult;
  } cases[] = {
      {"PickDirectory", Value::array(), DialogChoice{{"/tmp/d"}}, DialogKind::ChooseFolder,
       "Select a folder", "", "/tmp/d"},
      {"PickDirectory", Value::array(), std::nullopt, DialogKind::ChooseFolder, "Select a folder",
       "", ""},
      {"PickSaveLocation", Value::array({"report.pdf"}), DialogChoice{{"/tmp/r.pdf"}},
       DialogKind::SaveFile, "Save file", "report.pdf", "/tmp/r.pdf"},
      {"PickFile", Value::array(), DialogChoice{}, DialogKind::OpenFile, "Select a file", "", ""},
      {"PickFile", Value::array(), DialogChoice{{"/f"}}, DialogKind::OpenFile, "Select a file", "",
       "/f"},
      {"PickMultipleFiles", Value::array(), DialogChoice{{"/a", "/b"}}, DialogKind::OpenFiles,
       "Select files", "", Value::array({"/a", "/b"})},
      {"PickMultipleFiles", Value::array(), DialogChoice{}, DialogKind::OpenFiles, "Select files",
       "", nullptr},
  };
  for (const auto& c : cases) {
    if (c.answer) shell_.queueAnswer(*c.answer);
    // The shell keeps the dialogs of earlier cases, so each case checks for one more than before:
    // the third starts at 2 and must end at 3.
    auto before = shell_.dialogs().size();
    auto out = call(c.method, c.args);
    ASSERT_TRUE(out) << c.method << ": " << out.error().text;
    EXPECT_EQ(*out, c.wantResult) << c.method;
    auto dialogs = shell_.dialogs();
    ASSERT_EQ(dialogs.size(), before + 1);
    EXPECT_EQ(dialogs.back().kind, c.wantKind) << c.method;
    EXPECT_EQ(dialogs.back().title, c.wantTitle);
    EXPECT_EQ(dialogs.back().suggestedName, c.wantName);
  }
}

// Unlike a cancelled dialog, a failed one must not turn into an empty path.
TEST_F(Bindings, DialogFailureReachesThePage) {
  shell_.queueAnswer(Error("dialog unavailable"));
  auto out = call("PickFile");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text, "dialog unavailable");
}

// Links are followed, so a link to a folder counts as one. A missing path is an error, which lets
// the page tell it from a file, where the answer is false.
TEST_F(Bindings, IsDir) {
  std::ofstream(home_.path() / "file.txt") << "x";
  std::filesystem::create_symlink(home_.path(), home_.path() / "link");
  EXPECT_EQ(*call("IsDir", Value::array({home_.str()})), true);
  EXPECT_EQ(*call("IsDir", Value::array({(home_.path() / "link").string()})), true);
  EXPECT_EQ(*call("IsDir", Value::array({(home_.path() / "file.txt").string()})), false);
  auto missing = call("IsDir", Value::array({(home_.path() / "missing").string()}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text,
            "stat " + (home_.path() / "missing").string() + ": no such file or directory");
}

}  // namespace
}  // namespace tamrok
