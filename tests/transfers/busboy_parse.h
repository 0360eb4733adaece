#pragma once
// Runs tests/transfers/parse_multipart.mjs (busboy, as the stand-in service parses uploads) on
// a request body, so the tests check the multipart framing with a real parser, not our own.

#include <string>
#include <vector>

namespace tamrok::test {

struct ParsedPart {
  std::string field;
  std::string filename;
  std::string mimeType;
  std::string content;  // the part's bytes
};

struct ParsedBody {
  std::string error;  // busboy's complaint, or "" when it read the body
  std::vector<ParsedPart> parts;
};

ParsedBody parseWithBusboy(const std::string& contentType, const std::string& body);

}  // namespace tamrok::test
