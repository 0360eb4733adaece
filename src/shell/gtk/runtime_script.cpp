/*
 * Builds the JavaScript that links the page to the process: a transport body, handed to
 * pageRuntime() with the name of the file drop event. The body returns null when the page has no
 * tamrok message handler; otherwise it returns send and start. It uses a function named deliver
 * that it does not define, so the text placed around it must supply one. start() adds the drag
 * listeners before it posts the ready notice, and a drop notice carries no paths, only the fact
 * that files landed on a marked element.
 */
#include "shell/gtk/runtime_script.h"

#include "shell/page_runtime.h"

namespace tamrok::shell::gtk {
namespace {

// The window's transport (see shell/page_runtime.h): calls and shell notices go out through
// WebKit's script message handlers; frames come in through window.__tamrokDeliver(frame).
constexpr std::string_view kTransport = R"JS(
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.tamrok) return null;
    var callPort = handlers.tamrok;
    var shellPort = handlers.tamrokShell;
    var REPORT_FIRST_FRAME = __REPORT_FIRST_FRAME__;

    Object.defineProperty(window, "__tamrokDeliver", { value: deliver });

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

    return {
      send: function (text) { callPort.postMessage(text); },
      start: function () {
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
            // The frame is painted after the animation frame's callbacks; the timer runs
            // after it.
            requestAnimationFrame(function () {
              setTimeout(function () {
                shellPort.postMessage(JSON.stringify({ kind: "firstFrame" }));
              }, 0);
            });
          });
        }
      }
    };)JS";

}  // namespace

// The choice is written into the text as a literal, so it is fixed once the script is made; with
// false, the page adds no load listener.
std::string runtimeScript(bool reportFirstFrame) {
  std::string transport(kTransport);
  constexpr std::string_view kFlag = "__REPORT_FIRST_FRAME__";
  // The placeholder must stay in kTransport: find() would otherwise give npos, and replace()
  // throws std::out_of_range for it. Only the first occurrence is replaced, so it may appear there
  // once. With true, the line becomes "var REPORT_FIRST_FRAME = true;".
  transport.replace(transport.find(kFlag), kFlag.size(), reportFirstFrame ? "true" : "false");
  return pageRuntime(transport, kFileDropEvent);
}

}  // namespace tamrok::shell::gtk
