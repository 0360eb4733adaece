// Transfer lists and decisions.
#include "app/app.h"
#include "app/binding_support.h"

namespace tamrok {

std::vector<Binding> transferListBindings() {
  using namespace bind;
  return {};
}

}  // namespace tamrok
