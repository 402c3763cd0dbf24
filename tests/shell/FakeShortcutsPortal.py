#!/usr/bin/env python3
"""A stand-in for the desktop's GlobalShortcuts portal, for tests on a private session bus.

Usage: FakeShortcutsPortal.py MODE
  normal        sessions are created, shortcuts bound; the trigger is reported as asked for
  refuse        every request is answered with code 2 (the desktop said no)
  no-shortcuts  a portal without the GlobalShortcuts interface (GNOME 43 and older)
  reassign      binding succeeds, but the desktop reports another key ("Ctrl+Shift+D")

Tests drive it through org.wordlark.PortalTest on /test: Activate(id) (a press and its release),
Press(id) and Deactivate(id) (a press alone, a release alone; these three return how many sessions
got it), ActivateForeign(id), ChangeTrigger(trigger), CloseSessions(), Log() and Quit(). It prints "ready" once its name is owned.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
TEST = "org.wordlark.PortalTest"

mode = sys.argv[1] if len(sys.argv) > 1 else "normal"
log = []


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self.portal = portal
        self.shortcuts = []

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
        self.requests = []

    def answer(self, sender, token, code, results):
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self.bus, path)
        self.requests.append(request)

        def send():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(20, send)
        return dbus.ObjectPath(path)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version" and mode != "no-shortcuts":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException(
            "No such interface", name="org.freedesktop.DBus.Error.UnknownInterface")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        if mode == "no-shortcuts":
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownInterface")
        token = str(options["handle_token"])
        if mode == "refuse":
            log.append("create refused")
            return self.answer(sender, token, 2, {})
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), options["session_handle_token"])
        self.sessions[path] = Session(self.bus, path, self)
        log.append("create " + path)
        # The real frontend sends the handle as a string.
        return self.answer(sender, token, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        token = str(options["handle_token"])
        if str(session) not in self.sessions:
            raise dbus.exceptions.DBusException(
                "Invalid session", name="org.freedesktop.portal.Error.AccessDenied")
        bound = []
        for shortcut_id, properties in shortcuts:
            trigger = str(properties.get("preferred_trigger", ""))
            log.append("bind %s %s %s %s" % (session, shortcut_id, trigger,
                                            properties.get("description", "")))
            reported = "Ctrl+Shift+D" if mode == "reassign" else trigger
            bound.append(dbus.Struct(
                (shortcut_id, dbus.Dictionary({"description": properties.get("description", ""),
                                               "trigger_description": reported},
                                              signature="sv")), signature="sa{sv}"))
        self.sessions[str(session)].shortcuts = bound
        return self.answer(sender, token, 0,
                           {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass


class Control(dbus.service.Object):
    def __init__(self, bus, portal, loop):
        super().__init__(bus, "/test")
        self.portal = portal
        self.loop = loop

    @dbus.service.method(TEST, in_signature="s", out_signature="u")
    def Activate(self, shortcut_id):
        for path in list(self.portal.sessions):
            self.portal.Activated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(1), {})
            self.portal.Deactivated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(2), {})
        return len(self.portal.sessions)

    @dbus.service.method(TEST, in_signature="s", out_signature="u")
    def Press(self, shortcut_id):
        for path in list(self.portal.sessions):
            self.portal.Activated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(1), {})
        return len(self.portal.sessions)

    @dbus.service.method(TEST, in_signature="s", out_signature="u")
    def Deactivate(self, shortcut_id):
        for path in list(self.portal.sessions):
            self.portal.Deactivated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(2), {})
        return len(self.portal.sessions)

    @dbus.service.method(TEST, in_signature="s", out_signature="")
    def ActivateForeign(self, shortcut_id):
        # Another program's session: the portal broadcasts its presses to everyone.
        self.portal.Activated(dbus.ObjectPath(PATH + "/session/other/s1"), shortcut_id,
                              dbus.UInt64(1), {})

    @dbus.service.method(TEST, in_signature="s", out_signature="")
    def ChangeTrigger(self, trigger):
        for path, session in self.portal.sessions.items():
            changed = [dbus.Struct((s[0], dbus.Dictionary({"trigger_description": trigger},
                                                          signature="sv")), signature="sa{sv}")
                       for s in session.shortcuts]
            self.portal.ShortcutsChanged(dbus.ObjectPath(path),
                                         dbus.Array(changed, signature="(sa{sv})"))

    @dbus.service.method(TEST, in_signature="", out_signature="")
    def CloseSessions(self):
        # The desktop ends the sessions itself, as when the user revokes the permission.
        for path, session in list(self.portal.sessions.items()):
            session.Closed({})
            self.portal.sessions.pop(path, None)
            session.remove_from_connection()

    @dbus.service.method(TEST, in_signature="", out_signature="as")
    def Log(self):
        return log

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
    test_name = dbus.service.BusName("org.wordlark.PortalTest", bus, do_not_queue=True)
    print("ready", flush=True)
    loop.run()
    del name, test_name, control


if __name__ == "__main__":
    main()
