#pragma once
// The page's files laid into the executable at build time, looked up by their path below the
// page root ("/index.html", "/assets/index.js"). Used by every shell to serve the page from memory.

#include <optional>
#include <string_view>

namespace tamrok::shell {

struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
  std::string_view contentType;
};

std::optional<EmbeddedFile> findEmbeddedFile(std::string_view path);

// Content type from the file name's extension ("application/octet-stream" when unknown).
std::string_view contentTypeFor(std::string_view path);

}  // namespace tamrok::shell
