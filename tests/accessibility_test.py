#!/usr/bin/python3
# What a screen reader finds in the real program, read through AT-SPI: the program runs on an Xvfb of
# its own with its toolkit's accessibility bridge (GTK 2: the gail and atk-bridge modules, which a
# desktop loads through GTK_MODULES; GTK 3: its own, built in, with no modules named), on the private
# D-Bus session this script is started in (dbus-run-session), whose AT-SPI bus it activates. The frame, the tool bar, the toggle
# and the scene have their roles, names and descriptions, in English and in German, and the toggle's
# click action changes its checked state. An AT-SPI bus that cannot start is a failure, not a skip;
# a tool a builder may lack is a skip naming it (status 77): pyatspi, GTK 2's modules, and the German
# locale (that case only).
# Usage: dbus-run-session -- accessibility_test.py TEXSCENE ASSETS_DIR GTK_MAJOR_VERSION GTK2_MODULES_DIR
import locale as locales
import os
import signal
import subprocess
import sys
import time

SKIPPED = 77

try:
    import pyatspi
except ImportError:
    print("skipped: pyatspi is not installed (python3-pyatspi, gir1.2-atspi-2.0)")
    sys.exit(SKIPPED)

PROGRAM, ASSETS, TOOLKIT, GTK2_MODULES = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
TIMEOUT = 30.0


def shown(toggle_description, animation_name, animation_description):
    """(role, name, description) of what the program shows, in one language; descriptions of None
    are not looked at."""
    return [
        (pyatspi.ROLE_FRAME, "Form1", None),
        (pyatspi.ROLE_TOOL_BAR, None, None),
        (pyatspi.ROLE_TOGGLE_BUTTON, "ToggleBox1", toggle_description),
        (pyatspi.ROLE_ANIMATION, animation_name, animation_description),
    ]


# What the program shows, by locale.
EXPECTED = {
    "C.UTF-8": shown(
        "Turns the leaves while pressed",
        "Forest with turning leaves and a tree",
        "A forest, in front of it a grid of 6 by 6 leaves that turn while ToggleBox1 is pressed, "
        "and a tree in front of them"),
    "de_DE.UTF-8": shown(
        "Dreht die Blätter, solange er gedrückt ist",
        "Wald mit sich drehenden Blättern und einem Baum",
        "Ein Wald, davor ein Raster aus 6 mal 6 Blättern, die sich drehen, solange ToggleBox1 gedrückt "
        "ist, und vor ihnen ein Baum"),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def wait_for(find, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    sys.exit("FAILED: timed out waiting for " + what)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp",
                               "-screen", "0", "640x480x24", "+extension", "GLX"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        sys.exit("FAILED: Xvfb did not start")
    return server, ":" + number


def run_case(display, locale, expected):
    environment = dict(os.environ, DISPLAY=display, LC_ALL=locale, LIBGL_ALWAYS_SOFTWARE="1")
    environment.pop("NO_AT_BRIDGE", None)
    environment.pop("GTK_MODULES", None)
    if TOOLKIT == "2":
        environment["GTK_MODULES"] = "gail:atk-bridge"
    program = subprocess.Popen([PROGRAM], cwd=ASSETS, env=environment)
    try:
        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
                if app is not None and app.name == "texscene" and app.get_process_id() == program.pid:
                    return app
            return None

        app = wait_for(application, "texscene on the AT-SPI bus (" + locale + ")")
        # The scene's area comes with FormCreate; wait until the whole tree is there.
        wait_for(lambda: any(n.getRole() == pyatspi.ROLE_ANIMATION for n in descendants(app)),
                 "the scene (" + locale + ")")
        nodes = list(descendants(app))
        for role, name, description in expected:
            matches = [n for n in nodes if n.getRole() == role]
            check(len(matches) == 1, "%s: one %s, found %d" % (locale, pyatspi.Role(role), len(matches)))
            if not matches:
                continue
            node = matches[0]
            if name is not None:
                check(node.name == name, "%s: %s named %r, not %r" % (locale, pyatspi.Role(role), node.name, name))
            if description is not None:
                check(node.description == description,
                      "%s: %s described %r, not %r" % (locale, pyatspi.Role(role), node.description, description))
        frame = [n for n in nodes if n.getRole() == pyatspi.ROLE_FRAME][0]
        bar = [n for n in nodes if n.getRole() == pyatspi.ROLE_TOOL_BAR][0]
        toggle = [n for n in nodes if n.getRole() == pyatspi.ROLE_TOGGLE_BUTTON][0]
        check(toggle.parent == bar, locale + ": the toggle is not in the tool bar")
        check(bar.parent is not None and frame in (bar.parent, bar.parent.parent),
              locale + ": the tool bar is not in the frame")
        # The click action flips the checked state, and back.
        action = toggle.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("click" in names, "%s: the toggle's actions are %r" % (locale, names))
        if "click" in names:
            for _ in range(2):
                before = toggle.getState().contains(pyatspi.STATE_CHECKED)
                check(action.doAction(names.index("click")), locale + ": click was refused")
                wait_for(lambda: toggle.getState().contains(pyatspi.STATE_CHECKED) != before,
                         "the toggle's checked state to change (" + locale + ")")
    finally:
        program.send_signal(signal.SIGTERM)
        program.wait(TIMEOUT)


def missing_locale(name):
    """Why `name` cannot be used ("" when it can)."""
    previous = locales.setlocale(locales.LC_ALL)
    try:
        locales.setlocale(locales.LC_ALL, name)
    except locales.Error:
        return "the locale " + name + " is not available (locales-all has it, or locale-gen makes it)"
    finally:
        locales.setlocale(locales.LC_ALL, previous)
    return ""


def main():
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        sys.exit("FAILED: no D-Bus session: run this under dbus-run-session")
    if TOOLKIT == "2":
        missing = [os.path.join(GTK2_MODULES, module) for module in ("libgail.so", "libatk-bridge.so")
                   if not os.path.exists(os.path.join(GTK2_MODULES, module))]
        if missing:
            print("skipped: GTK 2's accessibility modules are not installed (libgail-common, libatk-adaptor): no "
                  + " and ".join(missing))
            sys.exit(SKIPPED)
    server, display = start_xvfb()
    try:
        os.environ["DISPLAY"] = display
        # The AT-SPI bus, activated through the session bus; it must answer.
        bus = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.a11y.Bus.GetAddress"], capture_output=True, text=True, timeout=TIMEOUT)
        if bus.returncode != 0:
            sys.exit("FAILED: the AT-SPI bus did not start: " + bus.stderr.strip())
        for locale, expected in EXPECTED.items():
            missing = missing_locale(locale)
            if missing:
                print("skipped, the case " + locale + ": " + missing)
                continue
            run_case(display, locale, expected)
    finally:
        server.terminate()
        server.wait()
    if failures:
        sys.exit("%d failures" % len(failures))
    print("all accessible roles, names, descriptions and the toggle's action as expected")


main()
