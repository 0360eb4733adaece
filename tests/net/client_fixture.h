#pragma once
// The shared set-up of the HTTP client tests: a fresh test server and a client per test, and a
// one-line way to send.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "helpers/test_http_server.h"
#include "net/http_client.h"

namespace tamrok::test {

class HttpClientFixture : public ::testing::Test {
 protected:
  Result<net::ResponseHead> send(std::string method, std::string url, net::Headers headers = {},
                                 net::RequestBody body = {}, net::BodySink* sink = nullptr) {
    return client.send(
        net::Request{std::move(method), std::move(url), std::move(headers), std::move(body)}, sink);
  }

  static net::RequestBody bytes(std::string text) {
    net::RequestBody body;
    body.bytes = std::move(text);
    return body;
  }

  TestHttpServer server;
  net::HttpClient client;
};

// A request that must have failed; the text, or "<succeeded>" so the comparison shows it.
inline std::string errorText(const Result<net::ResponseHead>& result) {
  return result ? std::string("<succeeded with ") + std::to_string(result->status) + ">"
                : result.error().text;
}

}  // namespace tamrok::test
