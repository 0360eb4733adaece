#pragma once
// Resolution of the service's API and realtime addresses at start-up, from the environment
// and, failing that, the file "tamrok.env" in the working folder.

#include <functional>
#include <optional>
#include <string>

namespace tamrok {

// Where resolution reads from; the process uses the real environment and working folder,
// tests pass their own.
struct EndpointSources {
  std::function<std::string(const std::string& name)> getenv;  // "" when unset
  std::function<std::optional<std::string>()> readTamrokEnv;   // nullopt when unreadable

  static EndpointSources fromProcess();
};

struct Endpoints {
  std::string apiBaseURL;
  std::string wsURL;
};

extern const char* const kDefaultApiURL;
extern const char* const kDefaultWsURL;

Endpoints resolveEndpoints(const EndpointSources& sources);

}  // namespace tamrok
