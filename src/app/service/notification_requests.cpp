// The notification list the service keeps for the user, and the Web Push subscription. The
// client keeps nothing between calls.
#include <limits>
#include <string>

#include "app/app.h"
#include "net/url_escape.h"
#include "records/replies.h"

namespace tamrok {
namespace {

const Error kNotAuthenticated("not authenticated");

constexpr std::int64_t kDefaultPageSize = 50;
constexpr std::int64_t kMaxPageSize = 100;

}  // namespace

Result<records::NotificationResult> App::GetNotifications(std::int64_t page,
                                                          std::int64_t pageSize) {
  if (!isAuthenticated()) return kNotAuthenticated;
  const std::int64_t limit =
      pageSize >= 1 && pageSize <= kMaxPageSize ? pageSize : kDefaultPageSize;
  // Pages count from 1. The page number comes from the page unchecked: past the point where
  // the offset would overflow it is held at the largest offset that still fits.
  const std::int64_t pageIndex = page < 1 ? 0 : page - 1;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t offset = pageIndex > kMax / limit ? (kMax / limit) * limit : pageIndex * limit;
  return service_.get<records::NotificationResult>(
      "/api/v1/notifications?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset));
}

Status App::MarkNotificationRead(const std::string& notificationID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.post("/api/v1/notifications/" + net::escapePathSegment(notificationID) + "/read");
}

Status App::MarkAllNotificationsRead() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.post("/api/v1/notifications/read-all");
}

Status App::SubscribePush(const std::string& endpoint, const std::string& p256dh,
                          const std::string& auth) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.post("/api/v1/push/subscribe",
                       json::Value{{"endpoint", endpoint}, {"p256dh", p256dh}, {"auth", auth}});
}

Status App::UnsubscribePush() {
  if (!isAuthenticated()) return kNotAuthenticated;
  // Names no subscription: the service removes the signed-in user's.
  return service_.del("/api/v1/push/subscribe");
}

std::string App::GetVapidPublicKey() {
  // No sign-in needed, and no failure reaches the page: "" means no key could be had.
  Result<records::PublicKeyReply> reply =
      service_.get<records::PublicKeyReply>("/api/v1/push/vapid-public-key");
  return reply ? reply->PublicKey : std::string();
}

}  // namespace tamrok
