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

WebKitHardwareAccelerationPolicy chosenAccelerationPolicy() {
  const char* value = std::getenv(kAccelerationVariable);
  if (value && *value) {
    if (auto named = accelerationPolicyNamed(value)) return *named;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void applyRenderEnvironment() {
  if (const char* value = std::getenv(kAccelerationVariable);
      value && *value && !accelerationPolicyNamed(value)) {
    log::warn("unknown web view acceleration, using never",
              {{"variable", kAccelerationVariable}, {"value", value}});
  }
  if (chosenAccelerationPolicy() != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) return;
  // Overwrite 0: a value the user set wins.
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

void applyRenderSettings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, chosenAccelerationPolicy());
}

}  // namespace tamrok::shell::gtk
