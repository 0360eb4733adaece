/*
 * Checks how a queued JSON answer becomes the result of a dialog. push() accepts null, a string or
 * an array of strings, and pop() removes the oldest answer and fits it to the kind of dialog
 * asking, with nullopt for cancelled.
 */
#include "shell/devhost/dialog_queue.h"

#include <gtest/gtest.h>

namespace tamrok::shell::devhost {
namespace {

using Paths = std::vector<std::string>;

TEST(DialogQueue, AnswerFittedToTheDialog) {
  struct Case {
    json::Value queued;
    DialogKind kind;
    DialogChoice expected;
  };
  const Case cases[] = {
      {"/a", DialogKind::OpenFile, Paths{"/a"}},
      {"/a", DialogKind::ChooseFolder, Paths{"/a"}},
      {"/a", DialogKind::SaveFile, Paths{"/a"}},
      {"/a", DialogKind::OpenFiles, Paths{"/a"}},
      {{"/a", "/b"}, DialogKind::OpenFiles, Paths{"/a", "/b"}},
      {{"/a", "/b"}, DialogKind::OpenFile, Paths{"/a"}},
      {{"/a", "/b"}, DialogKind::SaveFile, Paths{"/a"}},
      // cancelled
      {nullptr, DialogKind::OpenFile, std::nullopt},
      {nullptr, DialogKind::OpenFiles, std::nullopt},
      {"", DialogKind::ChooseFolder, std::nullopt},
      {"", DialogKind::OpenFiles, std::nullopt},
      {json::Value::array(), DialogKind::OpenFiles, std::nullopt},
      {json::Value::array(), DialogKind::OpenFile, std::nullopt},
      {{""}, DialogKind::OpenFile, std::nullopt},
      {{"", "/b"}, DialogKind::OpenFile, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queued.dump());
    DialogQueue queue;
    ASSERT_TRUE(queue.push(c.queued).ok());
    EXPECT_EQ(queue.pop(c.kind), c.expected);
    // The whole answer is used up: when OpenFile takes "/a" from {"/a", "/b"}, "/b" is dropped,
    // not kept for the next dialog.
    EXPECT_EQ(queue.pop(c.kind), std::nullopt);  // taken, not peeked
  }
}

TEST(DialogQueue, RefusesOtherShapes) {
  DialogQueue queue;
  for (const json::Value& bad :
       {json::Value(1), json::Value(true), json::Value::object(), json::Value({"/a", 1}),
        json::Value({nullptr}), json::Value({json::Value::array()})}) {
    EXPECT_FALSE(queue.push(bad).ok()) << bad.dump();
  }
  // A refused array must leave nothing behind, not even the valid "/a" of {"/a", 1}.
  EXPECT_EQ(queue.pop(DialogKind::OpenFile), std::nullopt);
}

TEST(DialogQueue, OldestFirst) {
  DialogQueue queue;
  ASSERT_TRUE(queue.push("/1").ok());
  ASSERT_TRUE(queue.push(nullptr).ok());
  ASSERT_TRUE(queue.push({"/3a", "/3b"}).ok());
  EXPECT_EQ(queue.pop(DialogKind::OpenFile), Paths{"/1"});
  // This nullopt is the queued null, which holds a place of its own; the next pop still finds the
  // third answer.
  EXPECT_EQ(queue.pop(DialogKind::OpenFile), std::nullopt);
  EXPECT_EQ(queue.pop(DialogKind::OpenFiles), (Paths{"/3a", "/3b"}));
}

}  // namespace
}  // namespace tamrok::shell::devhost
