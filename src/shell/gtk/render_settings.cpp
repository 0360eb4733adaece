#include "shell/gtk/render_settings.h"

#include <cstdlib>

#include "support/logger.h"

namespace tamrok::shell::gtk {

std::optional<WebKitHardwareAccelerationPolicy> accelerationPolicyNamed(std::string_view name) {
  if (name == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (name == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (name == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return std::nullopt;
}

void applyRenderSettings(WebKitSettings* settings) {
  WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (const char* value = std::getenv(kAccelerationVariable); value && *value) {
    if (auto named = accelerationPolicyNamed(value)) {
      policy = *named;
    } else {
      log::warn("unknown web view acceleration, using never",
                {{"variable", kAccelerationVariable}, {"value", value}});
    }
  }
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
}

}  // namespace tamrok::shell::gtk
