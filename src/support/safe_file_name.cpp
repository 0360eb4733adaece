#include "support/safe_file_name.h"

namespace tamrok {

std::string safeFileName(std::string_view name) {
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Every leading tilde: after one is gone, the next would lead again.
  while (name.starts_with('~')) name.remove_prefix(1);
  if (name.empty() || name == "." || name == "..") return "unnamed_file";
  return std::string(name);
}

}  // namespace tamrok
