#pragma once
// The start-up steps every executable runs before handing over to its shell, in this order:
// the environment file, the logger, the application object, the signal thread.

#include <cstdio>
#include <memory>
#include <string_view>

#include "app/app.h"

namespace tamrok {

// `logStream` is stdout for the client; the devhost keeps stdout for its ready line.
std::unique_ptr<App> startProcess(std::FILE* logStream);

// "YYYY/MM/DD HH:MM:SS Error: <text>" on standard error, in local time.
void reportFatal(std::string_view text);

}  // namespace tamrok
