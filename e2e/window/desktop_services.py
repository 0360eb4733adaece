#!/usr/bin/python3
# Stand-ins for two desktop services on the session bus, for the window's desktop tests:
# org.freedesktop.FileManager1 (ShowItems, ShowFolders) and org.freedesktop.Notifications
# (Notify, CloseNotification, GetCapabilities, GetServerInformation). Every call is written to
# standard output as one JSON line. A line "click ID" on standard input makes the notification
# service report a click on notification ID (ActionInvoked ID "default"). Writes
# {"ready": ADDRESS} once every name is owned. Meant to run under dbus-run-session. With
# --body-markup the notification service says it reads markup in bodies, as many do. With
# --session-manager it also stands in for org.gnome.SessionManager (Inhibit, Uninhibit,
# IsInhibited: what GTK's inhibitors call) and reports every com.canonical.Unity.LauncherEntry
# "Update" signal on the bus (a dock's view of the launcher's progress). With --portal-scheme N
# it also stands in for the Settings portal (org.freedesktop.portal.Desktop: Read and ReadOne of
# org.freedesktop.appearance color-scheme, 0 none, 1 dark, 2 light); a line "scheme N" on
# standard input changes it and emits SettingChanged, as the desktop does when the user switches.
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

FILE_MANAGER_XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>"""

SESSION_MANAGER_XML = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>"""

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""
PORTAL_PATH = "/org/freedesktop/portal/desktop"
PORTAL_INTERFACE = "org.freedesktop.portal.Settings"

NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
state = {"next_id": 1, "owned": 0, "bus": None, "cookie": 0, "inhibitors": {}}
WITH_SESSION_MANAGER = "--session-manager" in sys.argv[1:]
PORTAL_SCHEME = None
if "--portal-scheme" in sys.argv[1:]:
    PORTAL_SCHEME = int(sys.argv[sys.argv.index("--portal-scheme") + 1])
state["scheme"] = PORTAL_SCHEME
CAPABILITIES = ["actions", "body"] + (["body-markup"] if "--body-markup" in sys.argv[1:] else [])


def report(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def on_file_manager_call(conn, sender, path, iface, method, params, invocation):
    items, startup_id = params.unpack()
    report({"service": "FileManager1", "call": method, "uris": items, "startup_id": startup_id})
    invocation.return_value(None)


def on_notifications_call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = state["next_id"]
        state["next_id"] += 1
        report({"service": "Notifications", "call": "Notify", "id": nid, "app_name": app_name,
                "app_icon": icon, "summary": summary, "body": body, "actions": actions,
                "hints": {k: str(v) for k, v in hints.items()}})
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        (nid,) = params.unpack()
        report({"service": "Notifications", "call": "CloseNotification", "id": nid})
        invocation.return_value(None)
        conn.emit_signal(None, NOTIFICATIONS_PATH, "org.freedesktop.Notifications",
                         "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
    elif method == "GetCapabilities":
        report({"service": "Notifications", "call": "GetCapabilities"})
        invocation.return_value(GLib.Variant("(as)", (CAPABILITIES,)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))


def on_session_manager_call(conn, sender, path, iface, method, params, invocation):
    if method == "Inhibit":
        app_id, toplevel, reason, flags = params.unpack()
        state["cookie"] += 1
        state["inhibitors"][state["cookie"]] = flags
        report({"service": "SessionManager", "call": "Inhibit", "app_id": app_id,
                "reason": reason, "flags": flags, "cookie": state["cookie"]})
        invocation.return_value(GLib.Variant("(u)", (state["cookie"],)))
    elif method == "Uninhibit":
        (cookie,) = params.unpack()
        state["inhibitors"].pop(cookie, None)
        report({"service": "SessionManager", "call": "Uninhibit", "cookie": cookie})
        invocation.return_value(None)
    else:
        (flags,) = params.unpack()
        held = any(f & flags for f in state["inhibitors"].values())
        invocation.return_value(GLib.Variant("(b)", (held,)))


def on_portal_call(conn, sender, path, iface, method, params, invocation):
    namespace, key = params.unpack()
    report({"service": "Settings", "call": method, "namespace": namespace, "key": key})
    if namespace != "org.freedesktop.appearance" or key != "color-scheme":
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        return
    value = GLib.Variant("u", state["scheme"])
    # Read wraps the value once more than ReadOne (the older form, which clients still call).
    if method == "Read":
        value = GLib.Variant("v", value)
    invocation.return_value(GLib.Variant("(v)", (value,)))


def on_portal_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 2)


def on_launcher_update(conn, sender, path, iface, signal, params):
    app_uri, properties = params.unpack()
    report({"service": "LauncherEntry", "signal": signal, "path": path, "app_uri": app_uri,
            "properties": properties})


def on_stdin(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "scheme" and PORTAL_SCHEME is not None:
        state["scheme"] = int(words[1])
        state["bus"].emit_signal(None, PORTAL_PATH, PORTAL_INTERFACE, "SettingChanged",
                                 GLib.Variant("(ssv)", ("org.freedesktop.appearance",
                                                        "color-scheme",
                                                        GLib.Variant("u", state["scheme"]))))
        state["bus"].flush_sync(None)
        report({"scheme": state["scheme"]})
    if len(words) == 2 and words[0] == "click":
        state["bus"].emit_signal(None, NOTIFICATIONS_PATH, "org.freedesktop.Notifications",
                                 "ActionInvoked", GLib.Variant("(us)", (int(words[1]), "default")))
        state["bus"].flush_sync(None)
        report({"clicked": int(words[1])})
    return True


def on_name_acquired(conn, name):
    state["owned"] += 1
    if state["owned"] == len(NAMES):
        report({"ready": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})


def on_name_lost(conn, name):
    report({"error": "name lost: " + name})
    loop.quit()


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    state["bus"] = bus
    fm = Gio.DBusNodeInfo.new_for_xml(FILE_MANAGER_XML).interfaces[0]
    nt = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
    bus.register_object("/org/freedesktop/FileManager1", fm, on_file_manager_call, None, None)
    bus.register_object(NOTIFICATIONS_PATH, nt, on_notifications_call, None, None)
    if WITH_SESSION_MANAGER:
        sm = Gio.DBusNodeInfo.new_for_xml(SESSION_MANAGER_XML).interfaces[0]
        bus.register_object("/org/gnome/SessionManager", sm, on_session_manager_call, None, None)
        bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                             Gio.DBusSignalFlags.NONE, on_launcher_update)
    if PORTAL_SCHEME is not None:
        pt = Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces[0]
        bus.register_object(PORTAL_PATH, pt, on_portal_call, on_portal_property, None)
    for name in NAMES:
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE,
                                       on_name_acquired, on_name_lost)
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      on_stdin)
    loop.run()


NAMES = ["org.freedesktop.FileManager1", "org.freedesktop.Notifications"] + (
    ["org.gnome.SessionManager"] if WITH_SESSION_MANAGER else []) + (
    ["org.freedesktop.portal.Desktop"] if PORTAL_SCHEME is not None else [])
loop = GLib.MainLoop()
main()
