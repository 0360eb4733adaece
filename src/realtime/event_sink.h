#pragma once
// Where the realtime channel's events go. The application object forwards them to the page
// through the shell; tests record them. The realtime code never knows which one it talks to.
// Called from the thread that signs in and from connection threads; while the sink waits (the
// page is behind), the connection reads nothing.

#include "records/page_event.h"

namespace tamrok::realtime {

using EventSink = records::PageEventSink;

}  // namespace tamrok::realtime
