// The pure pieces of the transfers: identifiers, file names, multipart name escaping, path
// cleaning and the folder walk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "app/transfers/file_names.h"
#include "app/transfers/folder_destination.h"
#include "helpers/temp_dir.h"
#include "net/multipart.h"
#include "support/folder_walk.h"
#include "support/random_id.h"

namespace tamrok {
namespace {

// A set drops duplicates, so the final size of 200 shows that no two of the 200 draws were equal.
TEST(TransferIDs, ThirtyTwoLowerHexDigitsFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = generateID();
    ASSERT_EQ(id.size(), 32u);
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// The table pins how the steps combine: everything up to the last slash or backslash goes, as does
// a drive prefix, then quotes, NUL, CR and LF are dropped. An empty result or "." becomes
// "unnamed_file", while ".." passes unchanged. A bare network share counts as a volume without a
// file name. Each byte that is not valid UTF-8 turns into its own U+FFFD, so the three-byte
// surrogate gives three of them.
TEST(FileNames, SanitizeFilename) {
  const std::string longName(300, 'n');
  // With 254 letters in front, only the first of these bytes fits into the 255-byte limit.
  const std::string euro = "\xE2\x82\xAC";  // 3 bytes
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"/home/u/docs/report.pdf", "report.pdf"},
      {"C:\\Users\\u\\report.pdf", "report.pdf"},
      {"a\"b.txt", "ab.txt"},
      {"dir/a\"b.txt", "ab.txt"},
      {".", "unnamed_file"},
      {"", "unnamed_file"},
      {"///", "unnamed_file"},
      {"\\\\", "unnamed_file"},
      {"C:", "unnamed_file"},
      {"C:name.txt", "name.txt"},
      {"\\\\server\\share", "unnamed_file"},
      {"\\\\server\\share\\f.txt", "f.txt"},
      {"docs/", "docs"},
      {"..", ".."},
      {std::string("a\0b\nc\rd.txt", 11), "abcd.txt"},
      {"\"\"", "unnamed_file"},
      {"ab:*?|<>\t.txt", "ab:*?|<>\t.txt"},
      {"bad\xFF\xC0name", "bad\xEF\xBF\xBD\xEF\xBF\xBDname"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
      {longName, std::string(255, 'n')},
      // the cut counts bytes and may split a character
      {std::string(254, 'a') + euro, std::string(254, 'a') + euro.substr(0, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeFilename(c.in), c.want) << c.in;
}

// Unlike sanitizeFilename, this keeps the quote in the name. Trailing separators are ignored, and
// an empty path gives "." instead of an empty name.
TEST(FileNames, LastPathElementKeepsEverything) {
  EXPECT_EQ(lastPathElement("/home/u/Photos"), "Photos");
  EXPECT_EQ(lastPathElement("/home/u/Photos/"), "Photos");
  EXPECT_EQ(lastPathElement("D:\\Inbox\\Pho\"tos"), "Pho\"tos");
  EXPECT_EQ(lastPathElement(""), ".");
  // A path of separators alone gives one backslash, even when the input was a forward slash.
  EXPECT_EQ(lastPathElement("/"), "\\");
}

// A raw quote would end the quoted parameter and a raw line break would start a new header line,
// so both must be escaped.
TEST(Multipart, NamesCannotLeaveTheirParameter) {
  EXPECT_EQ(net::escapeMultipartName("plain.txt"), "plain.txt");
  EXPECT_EQ(net::escapeMultipartName("a\\b\"c\r\nd"), "a\\\\b\\\"c%0D%0Ad");

  const net::MultipartFileFrame one("file", "x\"y", "application/octet-stream");
  const net::MultipartFileFrame two("file", "x", "application/octet-stream");
  EXPECT_NE(one.boundary(), two.boundary());
  // 70 characters is the longest boundary the MIME standard allows.
  EXPECT_LE(one.boundary().size(), 70u);
  EXPECT_EQ(one.contentType(), "multipart/form-data; boundary=" + one.boundary());
  EXPECT_EQ(one.head(),
            "--" + one.boundary() +
                "\r\nContent-Disposition: form-data; name=\"file\"; "
                "filename=\"x\\\"y\"\r\nContent-Type: application/octet-stream\r\n\r\n");
  // The leading CRLF belongs to the delimiter, not to the file's bytes; the closing "--" ends the
  // whole body.
  EXPECT_EQ(one.tail(), "\r\n--" + one.boundary() + "--\r\n");
}

// Locality follows the path as given, not its cleaned form: "" and "." both clean to ".", yet only
// "." is local. A backslash is an ordinary character here, so "a\..\.." is a single name and stays
// local.
TEST(FolderDestination, CleaningAndContainment) {
  struct Case {
    std::string in;
    std::string clean;
    bool local;
  } cases[] = {
      {"a/b/c", "a/b/c", true}, {"a//b/./c/", "a/b/c", true},
      {"a/../b", "b", true},    {".", ".", true},
      {"", ".", false},         {"..", "..", false},
      {"../a", "../a", false},  {"a/../..", "..", false},
      {"/abs", "/abs", false},  {"/../x", "/x", false},
      {"..a", "..a", true},     {"a\\..\\..", "a\\..\\..", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(isLocalPath(c.in), c.local) << c.in;
  }
  EXPECT_EQ(folderFileDestination("/in", "Photos", "2024/beach.jpg"), "/in/Photos/2024/beach.jpg");
  EXPECT_EQ(folderFileDestination("/in/", ".", "a"), "/in/a");
  // Refused although /in/P/../x would still lie under /in: the file has to stay inside its own
  // folder.
  EXPECT_EQ(folderFileDestination("/in", "P", "../x"), std::nullopt);
}

TEST(FolderWalk, DepthFirstByteOrderWithoutFollowingLinks) {
  test::TempDir dir;
  // Each file gets a different size, so a size also tells which file an entry describes.
  const auto write = [&](const std::string& rel, std::size_t size) {
    const auto path = dir.path() / rel;
    std::filesystem::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t i = 0; i < size; ++i) std::fputc('x', f);
    std::fclose(f);
  };
  write("b.txt", 2);
  write("A.txt", 1);
  write("a/c.txt", 3);
  write("a/Z/z.txt", 4);
  write(".hidden", 5);
  // Folders without files yield no entry, so neither of these appears in the expected list.
  std::filesystem::create_directories(dir.path() / "empty/inner");
  // A link to a folder is an entry of its own, not a way into the folder.
  ASSERT_EQ(::symlink((dir.path() / "a").c_str(), (dir.path() / "link").c_str()), 0);

  Result<std::vector<WalkEntry>> walked = walkFolder(dir.str() + "/");
  ASSERT_TRUE(walked) << walked.error().text;
  std::vector<std::string> rels;
  for (const WalkEntry& e : *walked) rels.push_back(e.relativePath);
  // Byte order puts "." before capitals and capitals before small letters, so "a/Z/z.txt" precedes
  // "a/c.txt".
  EXPECT_EQ(rels, (std::vector<std::string>{".hidden", "A.txt", "a/Z/z.txt", "a/c.txt", "b.txt",
                                            "link"}));
  // The root was passed with a trailing slash, which must not double in the joined path.
  EXPECT_EQ((*walked)[2].path, dir.str() + "/a/Z/z.txt");
  EXPECT_EQ((*walked)[2].size, 4);
  // A link's own size is the length of its target's path, which shows the walk measured the link
  // and not the folder behind it.
  EXPECT_EQ((*walked)[5].size, static_cast<std::int64_t>((dir.path() / "a").string().size()));

  const std::string missing = dir.str() + "/nope";
  EXPECT_EQ(walkFolder(missing).error().text, "stat " + missing + ": no such file or directory");
}

}  // namespace
}  // namespace tamrok
