/*
 * Hands a request body to a Node script and turns the script's JSON answer into a ParsedBody. The
 * body goes through a temporary file and the answer comes back on a pipe. A failure at any of the
 * checked stages returns early with error set and no parts.
 */
#include "transfers/busboy_parse.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "helpers/temp_dir.h"
#include "json/value.h"

namespace tamrok::test {
namespace {

struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

// Part bytes arrive as hex, two digits each: "6869" becomes "hi".
std::string fromHex(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Single quotes around an argument for /bin/sh; the values here are our own test strings.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  // A quote inside ends the quoted text, adds an escaped quote and starts again: a'b becomes
  // 'a'\''b'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

ParsedBody parseWithBusboy(const std::string& contentType, const std::string& body) {
  TempDir dir;
  const std::string bodyFile = (dir.path() / "body.bin").string();
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // node starts.
  std::ofstream(bodyFile, std::ios::binary) << body;
  const std::string command = "node " +
                              shellQuote(TAMROK_SOURCE_DIR "/tests/transfers/parse_multipart.mjs") +
                              " " + shellQuote(contentType) + " " + shellQuote(bodyFile);
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  ParsedBody parsed;
  if (!pipe) {
    parsed.error = "cannot run node";
    return parsed;
  }
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  // With exceptions off, bad JSON yields a discarded value, tested below.
  json::Value result = json::Value::parse(output, nullptr, false);
  if (result.is_discarded()) {
    parsed.error = "parser output unreadable: " + output;
    return parsed;
  }
  if (result.contains("error")) {
    parsed.error = result["error"].get<std::string>();
    return parsed;
  }
  for (const auto& part : result["parts"]) {
    parsed.parts.push_back({part.value("field", ""), part.value("filename", ""),
                            part.value("mimeType", ""), fromHex(part.value("hex", ""))});
  }
  return parsed;
}

}  // namespace tamrok::test
