#include "shell/devhost/runtime_script.h"

#include <algorithm>
#include <cctype>

#include "shell/bridge_protocol.h"
#include "shell/page_runtime.h"

namespace tamrok::shell::devhost {
namespace {

// The devhost's transport (see shell/page_runtime.h): call frames go out over the bridge
// WebSocket, opened at start and again by the first call after it closed; frames come in as
// its messages. __TOKEN__ is replaced by a JSON string.
constexpr std::string_view kTransport = R"JS(
    var token = __TOKEN__;
    var outbox = []; // call frames waiting for the socket to open
    var socket = null;

    function connect() {
      var scheme = location.protocol === "https:" ? "wss://" : "ws://";
      var ws = new WebSocket(scheme + location.host + "/bridge?token=" + encodeURIComponent(token));
      socket = ws;
      ws.onopen = function () {
        var queued = outbox;
        outbox = [];
        queued.forEach(function (text) { ws.send(text); });
      };
      ws.onmessage = function (message) {
        var data;
        try { data = JSON.parse(message.data); } catch (err) { return; }
        deliver(data);
      };
      ws.onclose = function () {
        if (socket === ws) socket = null;
        outbox = [];
        // Answers to calls made on this socket can no longer arrive; the next call reconnects.
        rejectPending("devhost bridge closed");
      };
    }

    return {
      send: function (text) {
        if (!socket) connect();
        if (socket.readyState === WebSocket.OPEN) socket.send(text);
        else outbox.push(text);
      },
      start: connect
    };)JS";

// A JSON string that is also safe inside an HTML <script> element.
std::string scriptString(std::string_view text) {
  std::string json = dumpCompact(json::Value(std::string(text)));
  std::string safe;
  safe.reserve(json.size());
  for (char c : json) {
    switch (c) {
      case '<':
        safe += "\\u003c";
        break;
      case '>':
        safe += "\\u003e";
        break;
      case '&':
        safe += "\\u0026";
        break;
      default:
        safe += c;
    }
  }
  return safe;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// End (one past '>') of the first opening tag `<name` (any case), or npos.
std::size_t endOfOpeningTag(std::string_view html, std::string_view name) {
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (auto at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    std::size_t after = at + name.size();
    // "<head" must not match "<header".
    if (after < lower.size() &&
        (lower[after] == '>' || std::isspace(static_cast<unsigned char>(lower[after])))) {
      auto close = lower.find('>', after);
      return close == std::string::npos ? close : close + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

std::string runtimeScriptTag(std::string_view token) {
  std::string transport(kTransport);
  replaceAll(transport, "__TOKEN__", scriptString(token));
  return "<script>" + pageRuntime(transport, kFileDropEvent) + "</script>";
}

std::string injectIntoHead(std::string_view html, std::string_view tag) {
  std::size_t at = std::string::npos;
  for (std::string_view opening : {"<head", "<html", "<!doctype"}) {
    at = endOfOpeningTag(html, opening);
    if (at != std::string::npos) break;
  }
  if (at == std::string::npos) at = 0;
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at)).append(tag).append(html.substr(at));
  return out;
}

}  // namespace tamrok::shell::devhost
