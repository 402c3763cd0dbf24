#!/usr/bin/env python3
"""A stand-in for the desktop's Settings portal (org.freedesktop.portal.Settings), for tests on a
private session bus (one without service files, so no real portal starts).

Usage: FakeSettingsPortal.py MODE
  dark | light | none  org.freedesktop.appearance color-scheme is 1, 2 or 0; the interface is
                       version 2 (ReadOne, and Read answering the value inside one more variant)
  version1-dark        as dark, but version 1 as in xdg-desktop-portal 1.16: no ReadOne, only Read
  no-appearance        the portal does not know the setting: org.freedesktop.portal.Error.NotFound
  slow-dark            as dark, but every read is answered after 1.5 s

It owns org.freedesktop.portal.Desktop (/org/freedesktop/portal/desktop) and prints "ready" once
its names are owned.

Tests drive it through org.wordlark.PortalTest on /test (bus name org.wordlark.PortalTest):
  SetColorScheme(u VALUE)  the user switched: SettingChanged for another setting of the same
                           namespace first (to be ignored), then for color-scheme
  Reads() -> as            every read so far: "ReadOne NAMESPACE KEY" or "Read NAMESPACE KEY"
  Quit()
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
TEST = "org.wordlark.PortalTest"
APPEARANCE = "org.freedesktop.appearance"

mode = sys.argv[1] if len(sys.argv) > 1 else "dark"
scheme = {"light": 2, "none": 0}.get(mode, 1)
reads = []


class Settings(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)

    def lookup(self, namespace, key):
        if mode == "no-appearance" or namespace != APPEARANCE or key != "color-scheme":
            raise dbus.exceptions.DBusException(
                "Requested setting not found", name="org.freedesktop.portal.Error.NotFound")
        return scheme

    def answer(self, value, ok, err):
        if mode == "slow-dark":
            GLib.timeout_add(1500, lambda: (ok(value), False)[1])
        else:
            ok(value)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v",
                         async_callbacks=("ok", "err"))
    def ReadOne(self, namespace, key, ok, err):
        reads.append("ReadOne %s %s" % (namespace, key))
        if mode == "version1-dark":
            # What GDBus answers for a method the interface does not have.
            err(dbus.exceptions.DBusException(
                "No such method 'ReadOne'", name="org.freedesktop.DBus.Error.UnknownMethod"))
            return
        try:
            self.answer(dbus.UInt32(self.lookup(namespace, key), variant_level=1), ok, err)
        except dbus.exceptions.DBusException as e:
            err(e)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v",
                         async_callbacks=("ok", "err"))
    def Read(self, namespace, key, ok, err):
        reads.append("Read %s %s" % (namespace, key))
        try:
            self.answer(dbus.UInt32(self.lookup(namespace, key), variant_level=2), ok, err)
        except dbus.exceptions.DBusException as e:
            err(e)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(1 if mode == "version1-dark" else 2, variant_level=1)


class Control(dbus.service.Object):
    def __init__(self, bus, settings, loop):
        super().__init__(bus, "/test")
        self.settings = settings
        self.loop = loop

    @dbus.service.method(TEST, in_signature="u", out_signature="")
    def SetColorScheme(self, value):
        global scheme
        scheme = value
        self.settings.SettingChanged(APPEARANCE, "accent-color",
                                     dbus.Struct((0.2, 0.4, 0.8), signature="ddd", variant_level=1))
        self.settings.SettingChanged(APPEARANCE, "color-scheme",
                                     dbus.UInt32(value, variant_level=1))

    @dbus.service.method(TEST, in_signature="", out_signature="as")
    def Reads(self):
        return reads

    @dbus.service.method(TEST, in_signature="", out_signature="")
    def Quit(self):
        GLib.timeout_add(10, self.loop.quit)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    settings = Settings(bus)
    control = Control(bus, settings, loop)
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    test_name = dbus.service.BusName(TEST, bus, do_not_queue=True)
    print("ready", flush=True)
    loop.run()
    del name, test_name, control


if __name__ == "__main__":
    main()
