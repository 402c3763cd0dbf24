#!/usr/bin/env python3
"""Prints what a screen reader sees of a running program, one object a line:
role<TAB>name<TAB>states (states comma-separated), depth first, starting with its windows.

    atspi_tree.py [APPLICATION-NAME] [--wait SECONDS] [--press ROLE NAME] [--focused]
                  [--spoken-role ROLE NAME]

Waits until the application is on the accessibility bus with at least one window, then prints
its whole tree. With --press it instead does the first action (press, toggle) of the first
object with that role and name, as a screen reader's "activate" would. Exits 2 when the
application (or the object to press) is not there in time, 3 when the bus cannot be reached.
With --focused it prints only the object that has the keyboard (role, name, states), as a
screen reader follows it; nothing when none has. With --spoken-role it prints what a screen
reader calls the role of the first object with that role and name (the program's own word).
"""
import sys
import time

try:
    import pyatspi
except ImportError as error:  # the test reports this instead of a missing tree
    print(f"pyatspi missing: {error}", file=sys.stderr)
    sys.exit(3)

# Objects nested deeper than this are layout noise; a guard against cycles as well.
MAX_DEPTH = 40


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def role_of(node):
    """The role's name as AT-SPI has long spelled it: at-spi2-core 2.52 and later call a push
    button just "button"; the tests keep one name for every version."""
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return node.getRoleName()


def program_role_word(application, role, name):
    """What the program itself calls the role of the first object with this role and name, in
    its user's language: its GetLocalizedRoleName over D-Bus. libatspi 2.52 and later answer
    getLocalizedRoleName from their own translations in the asking process's language
    instead, without asking the program; None when the object is not found."""
    import dbus
    accessible = "org.a11y.atspi.Accessible"
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
        dbus_interface="org.a11y.Bus")
    bus = dbus.bus.BusConnection(str(address))

    def prop(obj, key):
        return str(obj.Get(accessible, key, dbus_interface="org.freedesktop.DBus.Properties"))

    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for bus_name, path in registry.GetChildren(dbus_interface=accessible):
        app = bus.get_object(bus_name, path)
        if prop(app, "Name") != application:
            continue
        stack = [(app, 0)]
        while stack:
            obj, depth = stack.pop()
            if depth > MAX_DEPTH:
                continue
            try:
                found = prop(obj, "Name") == name and \
                    str(obj.GetRoleName(dbus_interface=accessible)) == role
                if found:
                    return str(obj.GetLocalizedRoleName(dbus_interface=accessible))
                children = obj.GetChildren(dbus_interface=accessible)
            except dbus.DBusException:
                continue  # gone while the tree is walked
            stack.extend((bus.get_object(b, p), depth + 1) for b, p in reversed(children))
    return None


def states_of(node):
    try:
        states = node.getState().getStates()
    except Exception:
        return ""
    return ",".join(sorted(pyatspi.stateToString(s) for s in states))


def walk(node, depth, out):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        role = role_of(node)
        name = node.name
    except Exception:
        # Items can go away while the tree is walked.
        return
    out.append(f"{clean(role)}\t{clean(name)}\t{states_of(node)}")
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, depth + 1, out)


def find_first(node, matches, depth=0):
    """The first object, depth first, for which matches(object) holds."""
    if node is None or depth > MAX_DEPTH:
        return None
    try:
        if matches(node):
            return node
        count = node.childCount
    except Exception:
        return None
    for i in range(count):
        try:
            found = find_first(node.getChildAtIndex(i), matches, depth + 1)
        except Exception:
            continue
        if found is not None:
            return found
    return None


def find_node(node, role, name):
    return find_first(node, lambda n: role_of(n) == role and n.name == name)


def find_focused(node):
    return find_first(node, lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))


def press(app, role, name):
    node = find_node(app, role, name)
    if node is None:
        print(f"no {role} named {name}", file=sys.stderr)
        sys.exit(2)
    action = node.queryAction()
    if action.nActions == 0:
        print(f"{role} {name} has no action", file=sys.stderr)
        sys.exit(2)
    action.doAction(0)


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        except Exception:
            continue
    return None


def main():
    args = sys.argv[1:]
    wait = 20.0
    if "--wait" in args:
        at = args.index("--wait")
        wait = float(args[at + 1])
        del args[at:at + 2]
    spoken = None
    if "--spoken-role" in args:
        at = args.index("--spoken-role")
        spoken = (args[at + 1], args[at + 2])
        del args[at:at + 3]
    target = None
    if "--press" in args:
        at = args.index("--press")
        target = (args[at + 1], args[at + 2])
        del args[at:at + 3]
    focused = "--focused" in args
    if focused:
        args.remove("--focused")
    name = args[0] if args else "wordlark"
    deadline = time.monotonic() + wait
    app = None
    while True:
        try:
            app = find_application(name)
        except Exception as error:
            print(f"accessibility bus: {error}", file=sys.stderr)
            sys.exit(3)
        if app is not None or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if app is None:
        print(f"no application named {name} on the accessibility bus", file=sys.stderr)
        sys.exit(2)
    if target is not None:
        press(app, *target)
        return
    if spoken is not None:
        word = program_role_word(name, *spoken)
        if word is None:
            print(f"no {spoken[0]} named {spoken[1]}", file=sys.stderr)
            sys.exit(2)
        print(word)
        return
    out = []
    if focused:
        node = find_focused(app)
        if node is not None:
            out.append(f"{clean(role_of(node))}\t{clean(node.name)}\t{states_of(node)}")
        print("\n".join(out))
        return
    for i in range(app.childCount):
        walk(app.getChildAtIndex(i), 0, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
