#!/usr/bin/env python3
"""A stand-in for the desktop's RemoteDesktop portal (version 1, as in xdg-desktop-portal 1.16),
for tests on a private session bus (one without service files, so no real portal starts).

Usage: FakeRemoteDesktopPortal.py MODE
  normal             sessions are created and started; Start grants the devices selected
  refuse             Start is answered with code 1 (the user said no)
  no-keyboard        Start succeeds but grants only a pointer (devices = 2)
  no-remote-desktop  the portal object exists but has no RemoteDesktop interface
  silent             Start never answers (the question is left open)
  ask                Start is answered after 1.5 s, as when the desktop asks the user (the
                     first time only; a later session starts at once)

It owns org.freedesktop.portal.Desktop (/org/freedesktop/portal/desktop) and prints "ready" once
its names are owned. The RemoteDesktop properties are version = 1, AvailableDeviceTypes = 7.

Tests drive it through org.wordlark.PortalTest on /test (bus name org.wordlark.PortalTest):
  Log() -> as       every call so far, one line each, oldest first:
                      "create SESSION"         CreateSession
                      "select SESSION TYPES"   SelectDevices, TYPES as a decimal number
                      "start SESSION"          Start (whatever the mode answers)
                      "keysym 0xKEYSYM STATE"  NotifyKeyboardKeysym, lowercase hex, 1 pressed, 0 released
                      "keycode KEYCODE STATE"  NotifyKeyboardKeycode
                      "rejected METHOD SESSION" a call for a session not created or not started
                      "close SESSION"          the client closed its session
  Keys() -> as      only the "keysym ..." lines (what reached the focused window)
  CloseSessions()   the desktop ends every session itself (Session.Closed), as on a revoke
  Quit()
A dictation pasted with Shift+Insert shows as keysym 0xffe1 1, keysym 0xff63 1, keysym 0xff63 0,
keysym 0xffe1 0.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
TEST = "org.wordlark.PortalTest"

mode = sys.argv[1] if len(sys.argv) > 1 else "normal"
log = []


def sender_part(sender):
    return sender[1:].replace(".", "_")


def no_interface():
    # What GDBus answers for a method of an interface the object does not export.
    return dbus.exceptions.DBusException(
        "No such interface '%s'" % REMOTE_DESKTOP, name="org.freedesktop.DBus.Error.UnknownMethod")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.closed = False

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.closed = True


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self.portal = portal
        self.types = 0
        self.started = False

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        log.append("close " + self.path)
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = {}
        self.asked = False
        self.requests = []

    def answer(self, sender, token, code, results, delay=20):
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self.bus, path)
        self.requests.append(request)
        if code is None:
            return dbus.ObjectPath(path)  # left unanswered

        def send():
            if not request.closed:
                request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(delay, send)
        return dbus.ObjectPath(path)

    def session(self, method, path, started=False):
        session = self.sessions.get(str(path))
        if session is None or (started and not session.started):
            log.append("rejected %s %s" % (method, path))
            raise dbus.exceptions.DBusException(
                "Invalid session", name="org.freedesktop.portal.Error.AccessDenied")
        return session

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == REMOTE_DESKTOP and mode != "no-remote-desktop":
            return dbus.Dictionary({"version": dbus.UInt32(1),
                                    "AvailableDeviceTypes": dbus.UInt32(7)}, signature="sv")
        raise dbus.exceptions.DBusException(
            "No such interface '%s'" % interface, name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(REMOTE_DESKTOP, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        if mode == "no-remote-desktop":
            raise no_interface()
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), options["session_handle_token"])
        self.sessions[path] = Session(self.bus, path, self)
        log.append("create " + path)
        # The real frontend sends the handle as a string.
        return self.answer(sender, str(options["handle_token"]), 0,
                           {"session_handle": dbus.String(path)})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SelectDevices(self, session_path, options, sender=None):
        if mode == "no-remote-desktop":
            raise no_interface()
        session = self.session("SelectDevices", session_path)
        session.types = int(options.get("types", 7))
        log.append("select %s %d" % (session_path, session.types))
        return self.answer(sender, str(options["handle_token"]), 0, {})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Start(self, session_path, parent_window, options, sender=None):
        if mode == "no-remote-desktop":
            raise no_interface()
        session = self.session("Start", session_path)
        log.append("start %s" % session_path)
        token = str(options["handle_token"])
        if mode == "refuse":
            return self.answer(sender, token, 1, {})
        if mode == "silent":
            return self.answer(sender, token, None, {})
        session.started = True
        devices = 2 if mode == "no-keyboard" else (session.types or 7)
        delay = 20
        if mode == "ask" and not self.asked:
            self.asked = True
            delay = 1500
        return self.answer(sender, token, 0, {"devices": dbus.UInt32(devices)}, delay)

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session_path, options, keysym, state):
        self.session("NotifyKeyboardKeysym", session_path, started=True)
        log.append("keysym %#x %d" % (keysym, state))

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session_path, options, keycode, state):
        self.session("NotifyKeyboardKeycode", session_path, started=True)
        log.append("keycode %d %d" % (keycode, state))


class Control(dbus.service.Object):
    def __init__(self, bus, portal, loop):
        super().__init__(bus, "/test")
        self.portal = portal
        self.loop = loop

    @dbus.service.method(TEST, in_signature="", out_signature="as")
    def Log(self):
        return log

    @dbus.service.method(TEST, in_signature="", out_signature="as")
    def Keys(self):
        return [line for line in log if line.startswith("keysym ")]

    @dbus.service.method(TEST, in_signature="", out_signature="")
    def CloseSessions(self):
        # The desktop ends the sessions itself, as when the user revokes the permission.
        for path, session in list(self.portal.sessions.items()):
            session.Closed({})
            self.portal.sessions.pop(path, None)
            session.remove_from_connection()

    @dbus.service.method(TEST, in_signature="", out_signature="")
    def Quit(self):
        GLib.timeout_add(10, self.loop.quit)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    portal = Portal(bus)
    control = Control(bus, portal, loop)
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    test_name = dbus.service.BusName(TEST, bus, do_not_queue=True)
    print("ready", flush=True)
    loop.run()
    del name, test_name, control


if __name__ == "__main__":
    main()
