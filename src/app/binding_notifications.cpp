// Notifications and push subscriptions.
#include "app/app.h"
#include "app/binding_support.h"

namespace tamrok {

std::vector<Binding> notificationBindings() {
  using namespace bind;
  return {};
}

}  // namespace tamrok
