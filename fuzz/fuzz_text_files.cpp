// The environment file, tamrok.env and the page's settings text: none may crash the parser, and
// settings that decode must save as text that loads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings/config_file.h"
#include "app/service/endpoints.h"
#include "support/env_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)tamrok::envfile::parse(text);

  tamrok::EndpointSources sources{[](const std::string&) { return std::string(); },
                                  [&] { return std::optional<std::string>(text); }};
  auto endpoints = tamrok::resolveEndpoints(sources);
  if (endpoints.wsURL.empty()) std::abort();
  // The base address loses every trailing "/", so one made only of slashes ends up empty; the
  // built-in default covers only an address that was empty to begin with.
  if (endpoints.apiBaseURL.empty()) {
    if (text.find("NEXT_PUBLIC_API_URL=") == std::string::npos) std::abort();
  } else if (endpoints.apiBaseURL.back() == '/') {
    std::abort();
  }

  if (auto config = tamrok::decodeConfig(text)) {
    auto saved = tamrok::encodeConfig(*config);
    if (saved) {
      auto loaded = tamrok::decodeConfig(*saved);
      if (!loaded || !(*loaded == *config)) std::abort();
    }
  }
  return 0;
}
