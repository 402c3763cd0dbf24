#!/usr/bin/env python3
"""Prints what a screen reader is told by a running program, one event a line, as it comes:

    shown<TAB>role<TAB>name      an object appeared (what Orca reads of a notification)
    name<TAB>role<TAB>name       an object's name changed (read when the event comes)

    atspi_events.py [APPLICATION-NAME] [--for SECONDS]

Prints "ready" once it listens; events of other applications are left out. Stops after
SECONDS (default 120) or when terminated. Exits 3 when the bus cannot be reached.
"""
import signal
import sys

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"pyatspi missing: {error}", file=sys.stderr)
    sys.exit(3)

from atspi_tree import clean, role_of


def main():
    args = sys.argv[1:]
    seconds = 120.0
    if "--for" in args:
        at = args.index("--for")
        seconds = float(args[at + 1])
        del args[at:at + 2]
    application = args[0] if args else "wordlark"

    def ours(event):
        try:
            return event.host_application is not None and \
                event.host_application.name == application
        except Exception:
            return False

    def on_event(event):
        if not ours(event):
            return
        try:
            role = role_of(event.source)
            if event.type.startswith("object:state-changed:showing"):
                if not event.detail1:
                    return
                line = f"shown\t{clean(role)}\t{clean(event.source.name)}"
            else:
                # Qt passes the object itself, not its new name: read it.
                line = f"name\t{clean(role)}\t{clean(event.source.name)}"
        except Exception:
            # The object went away before it could be read.
            return
        print(line, flush=True)

    try:
        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                               "object:property-change:accessible-name")
    except Exception as error:
        print(f"accessibility bus: {error}", file=sys.stderr)
        sys.exit(3)

    def stop(*_):
        pyatspi.Registry.stop()
        return False

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
    GLib.timeout_add(int(seconds * 1000), stop)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
