#pragma once
// Names taken from local paths for what is sent through the relay: the last element of a path
// (with both "\" and "/" as separators, so a name picked on any system reads the same), and the
// safe file name a single upload is stored under. Pure text work; no file is touched.

#include <string>
#include <string_view>

namespace tamrok {

// The last element of `path`: trailing separators dropped, then a drive ("C:") or UNC volume
// ("\\server\share"), then everything up to the last separator. "" gives "."; a path of
// separators only (or a bare volume) gives "\".
std::string lastPathElement(std::string_view path);

// lastPathElement, without NUL, LF, CR, '"' and '\', invalid UTF-8 bytes each turned into
// U+FFFD, cut to its first 255 bytes; "" and "." become "unnamed_file".
std::string sanitizeFilename(std::string_view name);

}  // namespace tamrok
