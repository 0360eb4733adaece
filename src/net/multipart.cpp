/*
 * Builds the text around one file in a form body: the constructor draws a boundary and writes it
 * into head and tail, and contentType announces the same one, so all three must come from the same
 * frame.
 */
#include "net/multipart.h"

#include "support/random_id.h"

namespace tamrok::net {

// Backslashes are doubled so that a name ending in one cannot escape the closing quote.
std::string escapeMultipartName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

MultipartFileFrame::MultipartFileFrame(std::string_view fieldName, std::string_view fileName,
                                       std::string_view partContentType)
    // 30 random bytes: 60 hex characters, within the 70 that RFC 2046 allows, and never
    // found by chance in a file's content.
    : boundary_(randomHex(30)) {
  head_ = "--" + boundary_ + "\r\n";
  head_ += "Content-Disposition: form-data; name=\"" + escapeMultipartName(fieldName) +
           "\"; filename=\"" + escapeMultipartName(fileName) + "\"\r\n";
  head_ += "Content-Type: " + std::string(partContentType) + "\r\n\r\n";
  // The leading CRLF belongs to the delimiter, not to the file's bytes.
  tail_ = "\r\n--" + boundary_ + "--\r\n";
}

std::string MultipartFileFrame::contentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

}  // namespace tamrok::net
