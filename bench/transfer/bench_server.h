#pragma once
// The loopback server both sides of the transfer benchmark talk to: it swallows chunked relay
// uploads (answering the upload reply) and serves downloads from a folder with sendfile(), so
// that the server is never what limits a run. It is a measuring tool, not a model of the
// service: no authentication, no multipart parsing, one thread per connection.

#include <string>

namespace tamrok::bench {

// Serves until the process is ended; prints "port N" once it listens on 127.0.0.1.
int runServer(const std::string& folder);

}  // namespace tamrok::bench
