// A file name in the multipart head: no CR or LF survives escaping, and the part's
// Content-Disposition header stays one line whose quoted filename ends where the header ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string escaped = tamrok::net::escapeMultipartName(name);
  if (escaped.find_first_of("\r\n") != std::string::npos) std::abort();
  // Every '"' is escaped, so the quoted parameter cannot end early.
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\') {
      ++i;
      if (i == escaped.size()) std::abort();
    } else if (escaped[i] == '"') {
      std::abort();
    }
  }

  tamrok::net::MultipartFileFrame frame("file", name, "application/octet-stream");
  const std::string& head = frame.head();
  // The head is: boundary line, Content-Disposition, Content-Type, empty line. Exactly four
  // CRLF-ended lines, whatever the name.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (lines != 4) std::abort();
  // No bare CR or LF anywhere: each one belongs to a CRLF.
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) std::abort();
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) std::abort();
  }
  const std::string expected =
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + escaped + "\"\r\n";
  if (head.find(expected) == std::string::npos) std::abort();
  return 0;
}
