# Writes a C++ source holding the given files as byte arrays, keyed by their path relative
# to ROOT with a leading "/". Called as: cmake -DROOT=dir -DFILES=a,b,c -DOUT=file.cpp -P this
string(REPLACE "," ";" files "${FILES}")
set(entries "")
set(arrays "")
set(index 0)
foreach(path IN LISTS files)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "static const unsigned char file_${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"/${rel}\", std::string_view(reinterpret_cast<const char*>(file_${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from ${ROOT}; do not edit.
#include <string_view>
#include <utility>
#include <vector>

namespace tamrok::shell::generated {
${arrays}
const std::vector<std::pair<std::string_view, std::string_view>>& embeddedFiles() {
  static const std::vector<std::pair<std::string_view, std::string_view>> files = {
${entries}  };
  return files;
}
}  // namespace tamrok::shell::generated
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
