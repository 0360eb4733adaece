#pragma once
// The framing of a multipart/form-data body (RFC 7578) with one file part: the lines before the
// file's bytes and the closing boundary after them. The bytes themselves are streamed by the
// caller between the two, so nothing here ever holds file content.

#include <string>
#include <string_view>

namespace tamrok::net {

// A file name as it may stand inside the quoted filename parameter: backslash and double quote
// are escaped with a backslash, CR and LF are written as %0D and %0A, so that no name can end
// the parameter or start a header line of its own.
std::string escapeMultipartName(std::string_view name);

class MultipartFileFrame {
 public:
  // A fresh random boundary for every frame.
  MultipartFileFrame(std::string_view fieldName, std::string_view fileName,
                     std::string_view partContentType);

  const std::string& boundary() const { return boundary_; }
  // "multipart/form-data; boundary=..." for the request's Content-Type header.
  std::string contentType() const;
  // The opening boundary and the part's headers, up to and including the empty line.
  const std::string& head() const { return head_; }
  // CRLF, the closing boundary and a final CRLF.
  const std::string& tail() const { return tail_; }

 private:
  std::string boundary_;
  std::string head_;
  std::string tail_;
};

}  // namespace tamrok::net
