// Notifications and the push subscription.
#include "app/app.h"
#include "app/bindings/binding_support.h"

namespace tamrok {

// Operations that return only a Status need no encoder, whereas GetNotifications passes one to
// answer to turn its record into JSON.
std::vector<Binding> notificationBindings() {
  using namespace bind;
  // GetVapidPublicKey returns a plain string, so it is wrapped in a successful Result to fit
  // answer; an empty key therefore reaches the page as an empty string, not as an error.
  return {
      {"GetNotifications",
       {ArgType::Integer, ArgType::Integer},
       [](App& app, Args a) {
         return answer(app.GetNotifications(integer(a, 0), integer(a, 1)),
                       [](const records::NotificationResult& r) { return records::encode(r); });
       }},
      {"GetVapidPublicKey",
       {},
       [](App& app, Args) { return answer(Result<std::string>(app.GetVapidPublicKey())); }},
      {"MarkAllNotificationsRead",
       {},
       [](App& app, Args) { return answer(app.MarkAllNotificationsRead()); }},
      {"MarkNotificationRead",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.MarkNotificationRead(str(a, 0))); }},
      {"SubscribePush",
       {ArgType::String, ArgType::String, ArgType::String},
       [](App& app, Args a) { return answer(app.SubscribePush(str(a, 0), str(a, 1), str(a, 2))); }},
      {"UnsubscribePush", {}, [](App& app, Args) { return answer(app.UnsubscribePush()); }},
  };
}

}  // namespace tamrok
