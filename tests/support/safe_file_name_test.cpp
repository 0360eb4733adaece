/*
 * Runs a table of received names through safeFileName() and compares each result with the single
 * path component expected.
 */
#include "support/safe_file_name.h"

#include <gtest/gtest.h>

namespace tamrok {
namespace {

// The rows also fix the order of the steps: "dir/~x" gives "x", so the tilde is stripped after the
// folders are cut off, and "~.." gives "unnamed_file", so the dot names are judged after the tilde
// has gone.
TEST(SafeFileName, ReducesAnyNameToOneComponent) {
  struct Case {
    std::string_view name;
    std::string want;
  } cases[] = {
      // ordinary names pass as they are
      {"report.pdf", "report.pdf"},
      {"photo 2024 (1).jpg", "photo 2024 (1).jpg"},
      {".bashrc", ".bashrc"},
      {"a..b", "a..b"},
      {"名前.txt", "名前.txt"},
      {"x~", "x~"},
      // paths: only the last component is kept
      {"~/.config/autostart/x.desktop", "x.desktop"},
      {"a.pdf/../../.config/autostart/x.desktop", "x.desktop"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\evil.exe", "evil.exe"},
      {"mixed/with\\both", "both"},
      // a leading tilde goes
      {"~evil", "evil"},
      {"~~root", "root"},
      {"~~", "unnamed_file"},
      {"~", "unnamed_file"},
      {"dir/~x", "x"},
      // nothing usable left
      {"", "unnamed_file"},
      {".", "unnamed_file"},
      {"..", "unnamed_file"},
      {"~.", "unnamed_file"},
      {"~..", "unnamed_file"},
      {"a/..", "unnamed_file"},
      {"a/.", "unnamed_file"},
      {"trailing/", "unnamed_file"},
      {"back\\", "unnamed_file"},
      {"/", "unnamed_file"},
  };
  for (const auto& c : cases) {
    // The name is printed because many rows share the result "unnamed_file".
    EXPECT_EQ(safeFileName(c.name), c.want) << "name: " << c.name;
  }
}

}  // namespace
}  // namespace tamrok
