// People search and contacts.
#include "app/app.h"
#include "app/binding_support.h"

namespace tamrok {

std::vector<Binding> contactBindings() {
  using namespace bind;
  return {};
}

}  // namespace tamrok
