#!/usr/bin/python3
# A check of an installed texscene, for a distribution to run as its autopkgtest (or anyone after an
# install): on an Xvfb of its own, the program started in its sample pictures' folder draws the scene,
# and started in an empty folder its drawing area is white and standard error holds the one line that
# says no pictures are there. Each run ends with status 0 on a close request (WM_DELETE_WINDOW, as a
# window manager sends it). Needs python3, Xvfb (xvfb) and the program's own libraries; reads the screen
# through Xlib itself (ctypes), so nothing else.
#
#   tests/check_installed.py [TEXSCENE]
#
# TEXSCENE: the installed program (default: texscene on PATH). Its sample pictures are in
# share/texscene beside its bin/ folder. Exit status 0 when every check holds; 1 with the failures
# named otherwise. Lines the program's libraries write on standard error are not the program's and are
# shown, not counted (the program's own begin "texscene: "). It writes on standard output only, as
# autopkgtest wants of a test that passes. As an autopkgtest (debian/tests/control):
#   Test-Command: tests/check_installed.py /usr/bin/texscene
#   Depends: texscene, xvfb, python3
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60.0
FORM_TITLE = b"Form1"
WHITE = (255, 255, 255)
CLEAR_COLOUR = (204, 128, 77)  # glClearColor(0.8, 0.5, 0.3): what shows where nothing is drawn
NO_PICTURES = "texscene: none of Wald.jpg, project1.ico, baum.png in "

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)
    return condition


# --- Xlib, the few calls needed ------------------------------------------------------------------
class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE, IS_VIEWABLE, INPUT_OUTPUT, Z_PIXMAP, LSB_FIRST = 33, 2, 1, 2, 0
ALL_PLANES = (1 << (8 * ctypes.sizeof(ctypes.c_ulong))) - 1

xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                            ctypes.POINTER(ctypes.c_uint)]
xlib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
# Windows come and go while we look: an X error (a window gone) is an answer, not the end of the script.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
xlib.XSetErrorHandler(ERROR_HANDLER)


def children(display, window):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    listed, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not xlib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(listed),
                           ctypes.byref(count)):
        return []
    found = [listed[i] for i in range(count.value)]
    if listed:
        xlib.XFree(listed)
    return found


def attributes(display, window):
    result = XWindowAttributes()
    return result if xlib.XGetWindowAttributes(display, window, ctypes.byref(result)) else None


def name(display, window):
    text = ctypes.c_char_p()
    if not xlib.XFetchName(display, window, ctypes.byref(text)) or not text.value:
        return None
    value = text.value
    xlib.XFree(text)
    return value


def viewable_form(display):
    """The program's top-level window once it and its drawing area are shown, and the drawing area
    (its largest child), else None."""
    for window in children(display, xlib.XDefaultRootWindow(display)):
        shown = attributes(display, window)
        if name(display, window) != FORM_TITLE or shown is None or shown.map_state != IS_VIEWABLE:
            continue
        inner = [(a.width * a.height, child) for child in children(display, window)
                 for a in [attributes(display, child)]
                 if a is not None and a.c_class == INPUT_OUTPUT and a.map_state == IS_VIEWABLE]
        if inner:
            return window, max(inner)[1]
    return None


def capture(display, window):
    """The window's pixels as rows of (r, g, b)."""
    shown = attributes(display, window)
    image = xlib.XGetImage(display, window, 0, 0, shown.width, shown.height, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    i = image.contents
    size = i.bytes_per_line * i.height
    data = ctypes.string_at(i.data, size)
    step = i.bits_per_pixel // 8
    order = "little" if i.byte_order == LSB_FIRST else "big"

    def channel(pixel, mask):
        shift = (mask & -mask).bit_length() - 1
        value = (pixel & mask) >> shift
        bits = (mask >> shift).bit_length()
        return value * 255 // ((1 << bits) - 1)

    rows = []
    for y in range(i.height):
        row = []
        for x in range(i.width):
            at = y * i.bytes_per_line + x * step
            pixel = int.from_bytes(data[at:at + step], order)
            row.append((channel(pixel, i.red_mask), channel(pixel, i.green_mask), channel(pixel, i.blue_mask)))
        rows.append(row)
    xlib.XFree(i.data)
    xlib.XFree(image)
    return rows


def request_close(display, window):
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.l[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.l[1] = 0  # CurrentTime
    xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    xlib.XSync(display, 0)


# --- The runs --------------------------------------------------------------------------------------
def start_xvfb():
    """An Xvfb of our own (24-bit, GLX; -noreset, so that it does not reset when a client leaves)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "+extension",
                               "GLX", "-noreset", "-nolisten", "tcp"], pass_fds=[write],
                              stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            piece = pipe.read(1)
            if not piece:
                break
            number += piece
    if not number.strip():
        sys.exit("FAILED: Xvfb did not start")
    return server, ":" + number.decode().strip()


def run(program, folder, display_name):
    """Starts the program in `folder`, waits until its window shows, lets it draw for a second, and
    returns the drawing area's pixels, the exit status after a close request and its standard error."""
    with tempfile.TemporaryDirectory() as cache:
        environment = dict(os.environ, DISPLAY=display_name, XDG_CACHE_HOME=cache)
        with tempfile.TemporaryFile() as errors:
            process = subprocess.Popen([program], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=errors)
            display = xlib.XOpenDisplay(display_name.encode())
            if not display:
                process.kill()
                sys.exit("FAILED: cannot open the display " + display_name)
            try:
                deadline = time.monotonic() + TIMEOUT
                found = None
                while found is None and time.monotonic() < deadline and process.poll() is None:
                    found = viewable_form(display)
                    time.sleep(0.1)
                pixels = None
                if check(found is not None, "the window of %s in %s did not show (status %s)"
                         % (program, folder, process.poll())):
                    time.sleep(1.0)  # 25 frames
                    pixels = capture(display, found[1])
                    request_close(display, found[0])
                try:
                    status = process.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    process.kill()
                    status = "still running %.0f s after the close request" % TIMEOUT
            finally:
                xlib.XCloseDisplay(display)
            errors.seek(0)
            return pixels, status, errors.read().decode(errors="replace")


def own_lines(errors):
    return [line for line in errors.splitlines() if line.startswith("texscene: ")]


def main():
    program = shutil.which(sys.argv[1] if len(sys.argv) > 1 else "texscene")
    if program is None:
        sys.exit("FAILED: no texscene to check (give its path)")
    program = os.path.realpath(program)
    pictures = os.path.join(os.path.dirname(os.path.dirname(program)), "share", "texscene")
    server, display_name = start_xvfb()
    try:
        # The scene from the installed pictures: the forest fills the area (its corners are neither the
        # white of a quad without its picture nor the clear colour), and the leaves and the tree are on it.
        pixels, status, errors = run(program, pictures, display_name)
        check(status == 0, "in %s: exit status %s after the close request" % (pictures, status))
        check(own_lines(errors) == [], "in %s: standard error: %s" % (pictures, errors))
        if pixels:
            height, width = len(pixels), len(pixels[0])
            for x, y in ((1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)):
                check(pixels[y][x] not in (WHITE, CLEAR_COLOUR, (0, 0, 0)),
                      "in %s: the forest is not drawn at %d, %d: %s" % (pictures, x, y, pixels[y][x]))
            colours = {pixel for row in pixels for pixel in row}
            check(len(colours) > 1000, "in %s: the scene has %d colours only" % (pictures, len(colours)))
        # No pictures: the window shows all the same, its area white, and one line says so.
        with tempfile.TemporaryDirectory() as empty:
            pixels, status, errors = run(program, empty, display_name)
            check(status == 0, "in an empty folder: exit status %s after the close request" % status)
            lines = own_lines(errors)
            check(len(lines) == 1 and lines[0].startswith(NO_PICTURES + os.path.realpath(empty) + ";"),
                  "in an empty folder: standard error is not the one line: %s" % errors)
            if pixels:
                other = sum(1 for row in pixels for pixel in row if pixel != WHITE)
                check(other == 0, "in an empty folder: %d pixels of the area are not white" % other)
        if errors.strip() and not all(line.startswith("texscene: ") for line in errors.splitlines()):
            print("The libraries' own lines on standard error (not counted):\n" + errors)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait()
    if failures:
        sys.exit("%d checks of %s failed" % (len(failures), program))
    print("%s: the scene from %s, and a white area with the one line in an empty folder" % (program, pictures))


if __name__ == "__main__":
    main()
