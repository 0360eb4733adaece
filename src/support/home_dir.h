#pragma once
#include <string>

namespace tamrok {

// The user's home folder as the system reports it ($HOME, else the password database);
// empty when it cannot be determined.
std::string homeDir();

}  // namespace tamrok
