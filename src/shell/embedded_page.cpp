/*
 * Finds page files by a linear search of the generated table and derives their content type from
 * the end of the path.
 */
#include "shell/embedded_page.h"

#include <array>
#include <utility>
#include <vector>

namespace tamrok::shell {
namespace generated {
const std::vector<std::pair<std::string_view, std::string_view>>& embeddedFiles();
}

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  for (const auto& [ext, type] : types) {
    // The size test comes first because the subtraction would wrap for a path shorter than the
    // extension. The comparison is case-sensitive, so "/A.PNG" gets the fallback type.
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<EmbeddedFile> findEmbeddedFile(std::string_view path) {
  for (const auto& [name, data] : generated::embeddedFiles()) {
    // Only an exact path matches: "/" does not find "/index.html". The result holds views of the
    // table's data, not copies.
    if (name == path) return EmbeddedFile{name, data, contentTypeFor(name)};
  }
  return std::nullopt;
}

}  // namespace tamrok::shell
