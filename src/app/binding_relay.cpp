// Relay upload, folder send and download.
#include "app/app.h"
#include "app/binding_support.h"

namespace tamrok {

std::vector<Binding> relayBindings() {
  using namespace bind;
  return {};
}

}  // namespace tamrok
