/*
 * Turns a received folder's names into one path by text alone. folderFileDestination has
 * isLocalPath judge each name by itself, so one name's depth can't pay for another's "..", and
 * then joins them and lets cleanPath settle the result.
 */
#include "app/transfers/folder_destination.h"

#include <vector>

namespace tamrok {

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // With "<=" an empty path or one ending in "/" gets a last, empty element, which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A kept ".." is not removed by the next one: "a/../../b" gives "../b", while "/a/../../b"
      // gives "/b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) return ".";
  return out;
}

bool isLocalPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  const std::string cleaned = cleanPath(path);
  // The slash in the prefix matters: "..a" is an ordinary name and passes.
  return cleaned != ".." && !cleaned.starts_with("../");
}

std::optional<std::string> folderFileDestination(const std::string& rootDir,
                                                 const std::string& folderName,
                                                 const std::string& relativePath) {
  // The manifest always uses "/", which is also this platform's separator.
  if (!isLocalPath(folderName) || !isLocalPath(relativePath)) return std::nullopt;
  std::string joined = rootDir;
  for (const std::string* part : {&folderName, &relativePath}) {
    if (!joined.empty()) joined += '/';
    joined += *part;
  }
  return cleanPath(joined);
}

}  // namespace tamrok
