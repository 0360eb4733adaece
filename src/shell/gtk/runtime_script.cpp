#include "shell/gtk/runtime_script.h"

namespace tamrok::shell::gtk {
namespace {

// ES2017, no build step: it runs as written at document start, before the page's script.
constexpr std::string_view kRuntime = R"JS((function () {
  "use strict";
  if (window.tamrok) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.tamrok) return;
  var callPort = handlers.tamrok;
  var shellPort = handlers.tamrokShell;
  var FILE_DROP = "tamrok.fileDrop";
  var REPORT_FIRST_FRAME = __REPORT_FIRST_FRAME__;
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
    if (!call) return;
    pending.delete(entry.id);
    if ("error" in entry) call.reject(String(entry.error));
    else call.resolve(entry.result === undefined ? null : entry.result);
  }

  Object.defineProperty(window, "__tamrokDeliver", {
    value: function (frame) {
      if (Array.isArray(frame)) for (var i = 0; i < frame.length; i++) deliverOne(frame[i]);
      else deliverOne(frame);
    }
  });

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
        callPort.postMessage(text);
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

  // Files dragged from the system: accepted over an element marked data-drop-target, refused
  // elsewhere, and never left to the web view's default, which would open the file in place
  // of the page. The paths come from the process, which saw the drag's uri-list.
  // WebKitGTK shows a drag of files from the system as "text/uri-list" (sometimes "Files").
  function hasFiles(event) {
    var types = event.dataTransfer && event.dataTransfer.types;
    if (!types) return false;
    return Array.prototype.indexOf.call(types, "Files") >= 0 ||
      Array.prototype.indexOf.call(types, "text/uri-list") >= 0;
  }
  function dropTarget(event) {
    var node = event.target;
    if (node && node.nodeType !== 1) node = node.parentElement;
    return node && node.closest ? node.closest("[data-drop-target]") : null;
  }
  window.addEventListener("dragover", function (event) {
    if (!hasFiles(event)) return;
    event.preventDefault();
    if (!dropTarget(event)) event.dataTransfer.dropEffect = "none";
  }, true);
  window.addEventListener("drop", function (event) {
    if (!hasFiles(event)) return;
    event.preventDefault();
    if (dropTarget(event)) shellPort.postMessage(JSON.stringify({ kind: "drop" }));
  }, true);

  shellPort.postMessage(JSON.stringify({ kind: "ready" }));
  if (REPORT_FIRST_FRAME) {
    window.addEventListener("load", function () {
      // The frame is painted after the animation frame's callbacks; the timer runs after it.
      requestAnimationFrame(function () {
        setTimeout(function () {
          shellPort.postMessage(JSON.stringify({ kind: "firstFrame" }));
        }, 0);
      });
    });
  }
})();)JS";

}  // namespace

std::string runtimeScript(bool reportFirstFrame) {
  std::string script(kRuntime);
  constexpr std::string_view kFlag = "__REPORT_FIRST_FRAME__";
  script.replace(script.find(kFlag), kFlag.size(), reportFirstFrame ? "true" : "false");
  return script;
}

}  // namespace tamrok::shell::gtk
