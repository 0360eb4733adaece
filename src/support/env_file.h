#pragma once
// The environment-file loader: finds the first loadable ".env" among the working folder's
// ancestors and adds its variables to the process environment without overwriting any.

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

// Loads the first candidate (relative to `workingDir`) that reads and parses, sets each of its
// variables that the environment does not hold yet (a name given twice in the file counts with
// its later value), and returns its path; nullopt if none loaded.
std::optional<std::string> loadFirst(const std::string& workingDir = ".");

}  // namespace tamrok::envfile
