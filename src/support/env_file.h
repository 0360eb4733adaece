#pragma once
// The environment-file loader: finds the first loadable ".env" among the working folder's
// ancestors and adds the service addresses it gives to the process environment without
// overwriting any. Every other name in the file is reported, never set: the file lies wherever
// the process happens to start (a cloned repository, a folder below /tmp another user can write
// to), and a name like LD_PRELOAD or GTK_MODULES would reach this process and its helpers.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamrok::envfile {

// Parses the common form: NAME=value lines, "#" comments, optional "export ", single- or
// double-quoted values (double quotes take \n, \t, \", \\ escapes), inline " #" comments after
// unquoted values. Returns nullopt when any line is malformed: such a file counts as not loaded.
std::optional<std::vector<std::pair<std::string, std::string>>> parse(std::string_view text);

// The candidates, farthest ancestor first: "../../../../.env" ... ".env".
const std::vector<std::string>& searchOrder();

// The names the file may set: NEXT_PUBLIC_API_URL, API_URL, NEXT_PUBLIC_WS_URL, WS_URL.
bool isAcceptedName(std::string_view name);

struct LoadedFile {
  std::string path;
  // Names in the file that were not set because they are not accepted, in the order of their
  // first appearance, each once. Names only: their values may be anything.
  std::vector<std::string> ignored;
};

// Loads the first candidate (relative to `workingDir`) that reads and parses, sets each of its
// accepted variables that the environment does not hold yet (a name given twice in the file
// counts with its later value), and says which file it was and what it ignored; nullopt if
// none loaded. Logs nothing: it runs before the logger is set up.
std::optional<LoadedFile> loadFirst(const std::string& workingDir = ".");

}  // namespace tamrok::envfile
