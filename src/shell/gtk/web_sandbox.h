#pragma once
// Whether WebKit's web processes can run inside bubblewrap on this machine. WebKitGTK 4.1 leaves
// its sandbox off unless asked; asking on a machine where user namespaces are refused would stop
// every page from loading, so the answer comes from trying bubblewrap once per process.
// Not responsible for what the sandbox lets through (WebKit decides that).

namespace tamrok::shell::gtk {

// True when `bwrap --ro-bind / / true` ended with status 0. Tried on the first call only; when
// it fails, that is logged once and every call answers false.
bool webSandboxWorks();

}  // namespace tamrok::shell::gtk
