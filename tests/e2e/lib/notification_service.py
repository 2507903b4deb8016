#!/usr/bin/env python3
"""A stand-in org.freedesktop.Notifications service on the session bus, for tests.

Every notification it is sent is printed as one JSON line on standard output:
{"id", "app", "summary", "body", "actions": [[id, label], ...], "hints": {name: value}}.
A JSON line {"id": n, "action": key} on standard input plays the person choosing that action.
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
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
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""

state = {"next": 1, "bus": None}


def on_call(bus, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, _replaces, _icon, summary, body, actions, hints, _timeout = params.unpack()
        nid = state["next"]
        state["next"] += 1
        pairs = [actions[i:i + 2] for i in range(0, len(actions) - 1, 2)]
        plain = {name: value for name, value in hints.items() if isinstance(value, (str, int, bool))}
        print(json.dumps({"id": nid, "app": app, "summary": summary, "body": body, "actions": pairs,
                          "hints": plain}), flush=True)
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        invocation.return_value(None)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))


def on_input(channel, condition):
    # Every whole line the channel holds: several can come in one read.
    while True:
        line = channel.readline()
        if not line:
            return False
        request = json.loads(line)
        bus = state["bus"]
        bus.emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (request["id"], request["action"])))
        bus.emit_signal(None, PATH, NAME, "NotificationClosed", GLib.Variant("(uu)", (request["id"], 2)))
        if not channel.get_buffer_condition() & GLib.IOCondition.IN:
            return True


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    state["bus"] = bus
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(PATH, info, on_call, None, None)
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, None, None)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_input)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
