/*
 * Builds the page's bridge script by filling two slots in a fixed JavaScript template: first the
 * file-drop event name, then the transport's function body. In the finished script, frames come in
 * through deliver, which sends entries with a string event to handler sets and settles the others
 * against the pending calls by id. Calls go out through transport.send, and transport.start runs
 * last, once window.tamrok is in place.
 */
#include "shell/page_runtime.h"

#include "json/writer.h"

namespace tamrok::shell {
namespace {

// Both slots must stand in kCore, and the first occurrence is the one filled: for a missing slot
// find returns npos and replace then throws std::out_of_range.
constexpr std::string_view kTransportSlot = "__TRANSPORT__";
constexpr std::string_view kFileDropSlot = "__FILE_DROP__";

// A second run returns at once because window.tamrok is already set. The first call, say call("a",
// 5), sends {"id":1,"method":"a","args":[5]}, and an answer {"id":1,"result":7} resolves it with
// 7; an answer without result or error resolves it with null. The promise is stored before send,
// so an answer that comes during send still finds it. Arguments that cannot be serialised reject
// the call before anything is stored.
constexpr std::string_view kCore = R"JS((function () {
  "use strict";
  if (window.tamrok) return;
  var FILE_DROP = __FILE_DROP__;
  var listeners = new Map(); // event name -> Set of {fn}
  var dropHandlers = new Set(); // Set of {fn}
  var pending = new Map(); // call id -> {resolve, reject}
  var nextId = 1;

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

  function deliverOne(entry) {
    if (!entry || typeof entry !== "object") return;
    if (typeof entry.event === "string") {
      var payload = "payload" in entry ? entry.payload : undefined;
      if (entry.event === FILE_DROP) notify(dropHandlers, payload);
      else if (listeners.has(entry.event)) notify(listeners.get(entry.event), payload);
      return;
    }
    var call = pending.get(entry.id);
    if (!call) {
      if ("error" in entry) console.warn("tamrok bridge:", entry.error);
      return;
    }
    pending.delete(entry.id);
    if ("error" in entry) call.reject(String(entry.error));
    else call.resolve(entry.result === undefined ? null : entry.result);
  }

  function deliver(frame) {
    if (Array.isArray(frame)) for (var i = 0; i < frame.length; i++) deliverOne(frame[i]);
    else deliverOne(frame);
  }

  function rejectPending(text) {
    var orphans = Array.from(pending.values());
    pending.clear();
    orphans.forEach(function (call) { call.reject(text); });
  }

  var transport = (function (deliver, rejectPending) {
__TRANSPORT__
  })(deliver, rejectPending);
  if (!transport) return;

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
        transport.send(text);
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

  if (transport.start) transport.start();
})();)JS";

}  // namespace

std::string pageRuntime(std::string_view transport, std::string_view fileDropEvent) {
  std::string script(kCore);
  // The event name as a JSON string; the writer escapes <, > and &, so it cannot end a
  // <script> element. Filled in before the transport, whose text is then left as it is.
  auto dropName = json::writeCompact(json::Value(std::string(fileDropEvent)));
  // If the name cannot be written, a quoted literal still fills the slot and the script parses.
  script.replace(script.find(kFileDropSlot), kFileDropSlot.size(), dropName ? *dropName : "\"\"");
  script.replace(script.find(kTransportSlot), kTransportSlot.size(), transport);
  return script;
}

}  // namespace tamrok::shell
