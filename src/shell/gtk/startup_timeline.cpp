/*
 * Prints the milliseconds elapsed since startTimeline() for each marked step, so that call must
 * come before the first mark.
 */
#include "shell/gtk/startup_timeline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tamrok::shell::gtk {
namespace {

bool enabled = false;
std::chrono::steady_clock::time_point origin;

}  // namespace

void startTimeline() {
  origin = std::chrono::steady_clock::now();
  const char* value = std::getenv("TAMROK_BENCH_TIMELINE");
  // Exactly "1" switches it on; "10", "true" and an empty value leave it off.
  enabled = value != nullptr && value[0] == '1' && value[1] == '\0';
}

void markTimeline(std::string_view step) {
  if (!enabled) return;
  std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - origin;
  // A string_view need not end in a null, hence the explicit length.
  std::fprintf(stderr, "timeline: %.*s %.1f\n", static_cast<int>(step.size()), step.data(),
               since.count());
  std::fflush(stderr);
}

}  // namespace tamrok::shell::gtk
