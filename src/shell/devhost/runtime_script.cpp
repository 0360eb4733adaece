#include "shell/devhost/runtime_script.h"

#include <algorithm>
#include <cctype>

#include "shell/bridge_protocol.h"

namespace tamrok::shell::devhost {
namespace {

// Kept in ES2017 and without a build step: it is served as written, before anything else of
// the page has loaded. __TOKEN__ and __FILE_DROP__ are replaced by JSON strings.
constexpr std::string_view kRuntime = R"JS((function () {
  "use strict";
  if (window.tamrok) return;
  var token = __TOKEN__;
  var FILE_DROP = __FILE_DROP__;
  var listeners = new Map(); // event name -> Set of {fn}
  var dropHandlers = new Set(); // Set of {fn}
  var pending = new Map(); // call id -> {resolve, reject}
  var outbox = []; // call frames waiting for the socket to open
  var nextId = 1;
  var socket = null;

  function report(err) {
    // One failing handler must not keep the others from hearing the event.
    if (typeof reportError === "function") reportError(err);
    else setTimeout(function () { throw err; });
  }

  function notify(entries, value) {
    // Copied first so a handler may unsubscribe (itself or others) while being called.
    Array.from(entries).forEach(function (entry) {
      try { entry.fn(value); } catch (err) { report(err); }
    });
  }

  function deliver(frame) {
    if (!frame || typeof frame !== "object") return;
    if (typeof frame.event === "string") {
      var payload = "payload" in frame ? frame.payload : undefined;
      if (frame.event === FILE_DROP) notify(dropHandlers, payload);
      else if (listeners.has(frame.event)) notify(listeners.get(frame.event), payload);
      return;
    }
    var call = pending.get(frame.id);
    if (!call) {
      if ("error" in frame) console.warn("tamrok bridge:", frame.error);
      return;
    }
    pending.delete(frame.id);
    if ("error" in frame) call.reject(String(frame.error));
    else call.resolve(frame.result === undefined ? null : frame.result);
  }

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
      (Array.isArray(data) ? data : [data]).forEach(deliver);
    };
    ws.onclose = function () {
      if (socket === ws) socket = null;
      outbox = [];
      // Answers to calls made on this socket can no longer arrive; the next call reconnects.
      var orphans = Array.from(pending.values());
      pending.clear();
      orphans.forEach(function (call) { call.reject("devhost bridge closed"); });
    };
  }

  function subscribe(set, handler) {
    var entry = { fn: handler };
    set.add(entry);
    return function () { set.delete(entry); };
  }

  window.tamrok = Object.freeze({
    call: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      return new Promise(function (resolve, reject) {
        var id = nextId++;
        var text;
        try {
          text = JSON.stringify({ id: id, method: String(name), args: args });
        } catch (err) {
          reject(String((err && err.message) || err));
          return;
        }
        pending.set(id, { resolve: resolve, reject: reject });
        if (!socket) connect();
        if (socket.readyState === WebSocket.OPEN) socket.send(text);
        else outbox.push(text);
      });
    },
    on: function (event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      return subscribe(listeners.get(event), handler);
    },
    onFileDrop: function (handler) {
      return subscribe(dropHandlers, handler);
    }
  });
  connect();
})();)JS";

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
  std::string script(kRuntime);
  // The token last: whatever it contains must not be taken for a placeholder.
  replaceAll(script, "__FILE_DROP__", scriptString(kFileDropEvent));
  replaceAll(script, "__TOKEN__", scriptString(token));
  return "<script>" + script + "</script>";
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
