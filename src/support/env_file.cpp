/*
 * Finds and parses a .env file and puts its accepted names into the process environment. loadFirst
 * tries the paths of searchOrder in turn; parse turns a file's text into name and value pairs, in
 * file order with duplicates kept, or rejects it whole. Names are set only after the whole text
 * has parsed, so a malformed file changes nothing and the search moves on to the next path.
 */
#include "support/env_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "support/file_io.h"

namespace tamrok::envfile {
namespace {

bool isNameChar(char c) {
  // The cast matters: isalnum is undefined for a negative char, such as a UTF-8 byte where char is
  // signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads a quoted value starting at s[0] (the quote). Returns the value and the rest of the
// line after the closing quote, or nullopt when the quote never closes.
std::optional<std::pair<std::string, std::string_view>> readQuoted(std::string_view s) {
  const char quote = s.front();
  std::string value;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == quote) return std::make_pair(value, s.substr(i + 1));
    // Only double quotes take escapes: "a\"b" gives a"b, while 'a\n' keeps its backslash. A
    // backslash as the last character is kept as text, and the quote then counts as unclosed.
    if (quote == '"' && c == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      switch (n) {
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        default:
          value += n;
      }
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> parse(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> vars;
  std::size_t pos = 0;
  // Text ending in a newline gives one last empty line at pos == size, where substr is still
  // valid; pos then becomes size + 1 and the loop ends.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, 7) == "export ") line = trim(line.substr(7));

    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = trim(line.substr(0, eq));
    if (name.empty()) return std::nullopt;
    for (char c : name) {
      if (!isNameChar(c)) return std::nullopt;
    }
    std::string_view rest = trim(line.substr(eq + 1));
    std::string value;
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
      auto quoted = readQuoted(rest);
      if (!quoted) return std::nullopt;
      std::string_view after = trim(quoted->second);
      // Only a comment may follow the closing quote: "a" # x is accepted, "a"b rejects the file.
      if (!after.empty() && after.front() != '#') return std::nullopt;
      value = std::move(quoted->first);
    } else {
      // The space is part of the mark, so a#b stays whole and a #b becomes a.
      std::size_t hash = rest.find(" #");
      if (hash != std::string_view::npos) rest = trim(rest.substr(0, hash));
      value = std::string(rest);
    }
    vars.emplace_back(std::string(name), std::move(value));
  }
  return vars;
}

const std::vector<std::string>& searchOrder() {
  static const std::vector<std::string> order = {"../../../../.env", "../../../.env", "../../.env",
                                                 "../.env", ".env"};
  return order;
}

bool isAcceptedName(std::string_view name) {
  return name == "NEXT_PUBLIC_API_URL" || name == "API_URL" || name == "NEXT_PUBLIC_WS_URL" ||
         name == "WS_URL";
}

std::optional<LoadedFile> loadFirst(const std::string& workingDir) {
  for (const auto& candidate : searchOrder()) {
    std::string path = workingDir == "." ? candidate : workingDir + "/" + candidate;
    auto text = readWholeFile(path);
    if (!text) continue;
    auto vars = parse(*text);
    if (!vars) continue;
    // A name given twice takes its last value, as a shell reading the file would; only then
    // is it weighed against the environment, which always wins.
    LoadedFile loaded{path, {}};
    // Calling setenv inside the loop below would let the first of two values win, since it does
    // not overwrite.
    std::map<std::string, std::string> last;
    for (auto& [name, value] : *vars) {
      if (isAcceptedName(name)) {
        last[name] = std::move(value);
      } else if (std::find(loaded.ignored.begin(), loaded.ignored.end(), name) ==
                 loaded.ignored.end()) {
        loaded.ignored.push_back(name);
      }
    }
    for (const auto& [name, value] : last) {
      ::setenv(name.c_str(), value.c_str(), /*overwrite=*/0);
    }
    // The first file that parses ends the search, even when it sets nothing.
    return loaded;
  }
  return std::nullopt;
}

}  // namespace tamrok::envfile
