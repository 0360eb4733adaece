// Register, Login, Logout, the browser sign-in, profile.
#include "app/app.h"
#include "app/binding_support.h"

namespace tamrok {

std::vector<Binding> sessionBindings() {
  using namespace bind;
  return {};
}

}  // namespace tamrok
