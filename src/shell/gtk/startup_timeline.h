#pragma once
// A benchmark aid: with TAMROK_BENCH_TIMELINE=1 the window writes one line per start-up step
// to standard error, "timeline: STEP MS", MS being milliseconds since main() began on the
// monotonic clock, so a benchmark (or a person) can see where the time to the first frame goes.
// Off by default, and then each mark costs one branch.
//
// Responsible only for the clock and the lines; which steps are marked is the callers' choice.
// Marks come from the main thread (one writer; standard error is unbuffered per line anyway).

#include <string_view>

namespace tamrok::shell::gtk {

// Reads the switch and starts the clock. Call first thing in main().
void startTimeline();

// Writes "timeline: STEP MS" when the switch is on.
void markTimeline(std::string_view step);

}  // namespace tamrok::shell::gtk
