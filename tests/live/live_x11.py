"""Driving the live game under a private X server: start Xvfb, run tangleburr in it, send keys
with xdotool, read the window's pixels and ask it to close, all through libX11 with ctypes.

Used by the live tests (live_test.py) and by tools/measure_live.py.
"""

import contextlib
import ctypes
import ctypes.util
import os
import random
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

SCREEN_WIDTH = 320
SCREEN_HEIGHT = 200
MAGENTA = (170, 0, 170)  # colour index 5
BLACK = (0, 0, 0)


class HarnessError(Exception):
    """Something the harness needs did not happen (the window never came, a tool failed)."""


# How long a wait goes on before it is taken for a hang: long, since a machine running other
# test suites beside this one may stall a window for many seconds; a wait that sees its state
# returns at once, so a passing run never waits for it.
HANG = 60.0


def wait_until(predicate, what, deadline=HANG, interval=0.01):
    """Polls predicate() until it returns something true and returns that; raises HarnessError
    naming `what` after `deadline` seconds. The deadline only guards against a hang."""
    end = time.monotonic() + deadline
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > end:
            raise HarnessError(f"gave up waiting for {what} after {deadline:.0f} s")
        time.sleep(interval)


def until_no_faults(find, deadline=HANG, interval=0.05):
    """Calls find() until it finds no fault (an empty list) and returns what it found last:
    nothing, or what is still wrong after `deadline` seconds. For a picture that a busy machine
    shows later than an idle one; the deadline only guards against a hang."""
    end = time.monotonic() + deadline
    while True:
        faults = find()
        if not faults or time.monotonic() > end:
            return faults
        time.sleep(interval)


def missing_tools(names=("Xvfb", "xdotool")):
    return [name for name in names if shutil.which(name) is None]


# --- the X server ---------------------------------------------------------------------------


DEFAULT_DISPLAYS = (1000, 1999)


def display_range(text=None):
    """The X displays that tests may take: TANGLEBURR_DISPLAYS, FIRST-LAST or one number, else
    1000-1999, far from the :0 to :99 that desktops and xvfb-run take. As tests/web/webdriver.mjs
    reads it."""
    text = os.environ.get("TANGLEBURR_DISPLAYS", "") if text is None else text
    if not text.strip():
        return DEFAULT_DISPLAYS
    first, _, last = text.strip().partition("-")
    try:
        first, last = int(first), int(last or first)
    except ValueError:
        raise HarnessError(f"TANGLEBURR_DISPLAYS={text}: not FIRST-LAST") from None
    if not 0 <= first <= last <= 65535:
        raise HarnessError(f"TANGLEBURR_DISPLAYS={text}: not FIRST-LAST within 0-65535")
    return first, last


def display_taken(number):
    """Whether display `number` has a server's lock file or socket (a live one's, or one left
    behind): either way, not one to take."""
    return any(os.path.lexists(path) for path in (f"/tmp/.X{number}-lock",
                                                  f"/tmp/.X11-unix/X{number}"))


# What Xvfb says when another server has the display (its lock file, or its socket, perhaps
# an abstract one from another root's /tmp).
_TAKEN = ("already active", "already running", "listening sockets")


class Xvfb:
    """A private Xvfb on a free display of display_range(), chosen from a random place in it and
    taken by Xvfb's own lock file (/tmp/.X<n>-lock, made atomically): a display that another
    server took first, even at the same moment, is passed over for the next. Stopped by stop()
    or the with-block."""

    def __init__(self, size="1280x1024x24", displays=None):
        first, last = displays or display_range()
        count = last - first + 1
        start = random.randrange(count)
        said = "every display was taken"
        for step in range(count):
            number = first + (start + step) % count
            if display_taken(number):
                continue
            said = self._start(number, size)
            if said is None:
                break
            if not any(words in said for words in _TAKEN):
                raise HarnessError(f"Xvfb :{number} did not start: {said}")
        else:
            raise HarnessError(f"no free X display in {first}-{last} (TANGLEBURR_DISPLAYS): "
                               f"{said}")
        # The server's own socket and lock file, known by inode: once they are gone, another
        # server may take the same display number and names at once.
        self._files = {}
        for path in self._file_names():
            with contextlib.suppress(OSError):
                self._files[path] = os.lstat(path).st_ino

    def _start(self, number, size):
        """Starts Xvfb on display `number` and waits until it is ready; None then, else what it
        said on failing."""
        read_end, write_end = os.pipe()
        self._log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", size,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=self._log)
        os.close(write_end)
        said = b""
        with os.fdopen(read_end, "rb") as reader:
            while not said.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    break
                said += chunk
        if said.strip() != str(number).encode():
            return self._collect_error() or "nothing"
        self.display = f":{number}"
        return None

    def _collect_error(self):
        self.stop()
        self._log.seek(0)
        return self._log.read().decode(errors="replace").strip()[-500:]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.remove_leftovers()

    def kill(self):
        """Ends the server at once, as a crash would, and then tidies what it leaves."""
        self.process.kill()
        self.process.wait()
        self.remove_leftovers()

    def _file_names(self):
        number = self.display.lstrip(":")
        return (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")

    def _ours(self, path):
        try:
            return os.lstat(path).st_ino == self._files.get(path)
        except OSError:
            return False

    def leftovers(self):
        """This server's socket and lock file that are still there."""
        return [path for path in getattr(self, "_files", {}) if self._ours(path)]

    def remove_leftovers(self):
        """A server that did not end by itself (killed) leaves its socket and lock file: they go,
        once the server has ended, and nothing of another server's."""
        if self.process.poll() is None:
            return
        for path in self.leftovers():
            with contextlib.suppress(FileNotFoundError):
                os.unlink(path)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


# --- libX11 through ctypes ------------------------------------------------------------------


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_CLIENT_MESSAGE = 33
_Z_PIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)


class Picture:
    """Pixels read from a window: rgb(x, y) in window coordinates."""

    def __init__(self, width, height, data, stride):
        self.width = width
        self.height = height
        self._data = data
        self._stride = stride

    def rgb(self, x, y):
        offset = y * self._stride + 4 * x  # 32-bit pixels, least significant byte first: B G R
        blue, green, red = self._data[offset], self._data[offset + 1], self._data[offset + 2]
        return (red, green, blue)


class X11:
    """One connection to the X server, for reading pixels, sizes and closing windows."""

    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.lib = ctypes.CDLL(name)
        self._tst = None
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        lib.XSetErrorHandler.restype = ctypes.c_void_p
        lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_ulong]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XStringToKeysym.restype = ctypes.c_ulong
        lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        # Xlib's default handler ends the process on any error; a window that has just gone away
        # is an ordinary event here.
        self._errors = 0

        def on_error(_display, _event):
            self._errors += 1
            return 0

        self._handler = _ERROR_HANDLER(on_error)
        lib.XSetErrorHandler(self._handler)
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise HarnessError(f"cannot connect to the X server {display}")

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def size(self, window):
        """(width, height) of the window, or None when it is gone."""
        attributes = ctypes.create_string_buffer(512)  # XWindowAttributes starts x, y, w, h
        errors = self._errors
        ok = self.lib.XGetWindowAttributes(self.dpy, window, attributes)
        self.lib.XSync(self.dpy, 0)
        if not ok or self._errors != errors:
            return None
        _, _, width, height = struct.unpack_from("4i", attributes.raw)
        return (width, height)

    def root(self):
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        return self.lib.XDefaultRootWindow(self.dpy)

    def origin(self, window):
        """(x, y) of the window's inside on the screen, or None when it is gone."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        errors = self._errors
        root = self.lib.XDefaultRootWindow(self.dpy)
        ok = self.lib.XTranslateCoordinates(self.dpy, window, root, 0, 0, ctypes.byref(x),
                                            ctypes.byref(y), ctypes.byref(child))
        self.lib.XSync(self.dpy, 0)
        if not ok or self._errors != errors:
            return None
        return (x.value, y.value)

    def grab(self, window, x=0, y=0, width=None, height=None):
        """The window's pixels in a rectangle (the whole window by default), or None when the
        window is gone."""
        if width is None or height is None:
            size = self.size(window)
            if size is None:
                return None
            width, height = size
        errors = self._errors
        image = self.lib.XGetImage(self.dpy, window, x, y, width, height, _ALL_PLANES, _Z_PIXMAP)
        self.lib.XSync(self.dpy, 0)
        if not image or self._errors != errors:
            return None
        try:
            header = image.contents
            if header.bits_per_pixel != 32 or header.byte_order != 0:
                raise HarnessError(f"unexpected pixel layout: {header.bits_per_pixel} bits, "
                                   f"byte order {header.byte_order}")
            data = ctypes.string_at(header.data, header.bytes_per_line * header.height)
            return Picture(header.width, header.height, data, header.bytes_per_line)
        finally:
            self.lib.XDestroyImage(image)

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does when its close button is pressed."""
        event = _XEvent()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = self.lib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.lib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.lib.XSync(self.dpy, 0)

    def cardinals(self, window, name):
        """A window property of 32-bit items (CARDINAL) as a list of ints; None when unset."""
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, left, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        atom = self.lib.XInternAtom(self.dpy, name.encode(), 0)
        status = self.lib.XGetWindowProperty(
            self.dpy, window, atom, 0, 1 << 24, 0, 0, ctypes.byref(actual_type),
            ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(left),
            ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if actual_format.value != 32:
                return None
            # Xlib hands 32-bit items over as longs.
            items = (ctypes.c_ulong * count.value).from_address(data.value)
            return [value & 0xFFFFFFFF for value in items]
        finally:
            self.lib.XFree(data)

    def frame_extents_answered(self, what, deadline=60.0):
        """Waits until the window manager answers _NET_REQUEST_FRAME_EXTENTS for a window of
        this connection's own, never shown: the request a program makes before its window
        is shown. A window manager says that it manages the screen before it has read its
        theme (openbox reads its fonts then, and at its first start on a machine, with no
        font cache yet, that takes seconds), and answers only after."""
        lib = self.lib
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        root = self.root()
        probe = lib.XCreateSimpleWindow(self.dpy, root, 0, 0, 16, 16, 0, 0, 0)
        try:
            event = _XEvent()
            event.client.type = _CLIENT_MESSAGE
            event.client.window = probe
            event.client.message_type = lib.XInternAtom(self.dpy, b"_NET_REQUEST_FRAME_EXTENTS",
                                                        0)
            event.client.format = 32
            substructure = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect

            def answered():
                # Asked again each time: a request that comes while the window manager is
                # still starting may be dropped.
                if self.cardinals(probe, "_NET_FRAME_EXTENTS") is not None:
                    return True
                lib.XSendEvent(self.dpy, root, 0, substructure, ctypes.byref(event))
                lib.XSync(self.dpy, 0)
                return False

            wait_until(answered, what, deadline=deadline, interval=0.05)
        finally:
            lib.XDestroyWindow(self.dpy, probe)
            lib.XSync(self.dpy, 0)

    def focus_nowhere(self):
        """Takes the keyboard focus from every window, as going to another program does."""
        self.lib.XSetInputFocus(self.dpy, 0, 0, 0)  # None, RevertToNone, CurrentTime
        self.lib.XSync(self.dpy, 0)

    def fake_key(self, keysym_name, press):
        """A key event through XTEST, sent when this returns (for timing; tests use xdotool)."""
        if self._tst is None:
            self._tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
            self._tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                    ctypes.c_ulong]
        keycode = self.lib.XKeysymToKeycode(self.dpy,
                                            self.lib.XStringToKeysym(keysym_name.encode()))
        self._tst.XTestFakeKeyEvent(self.dpy, keycode, 1 if press else 0, 0)
        self.lib.XFlush(self.dpy)


@contextlib.contextmanager
def window_manager(display, just_started=False):
    """Openbox on `display` while the with-block runs, once it answers for its frames; with
    `just_started`, as soon as it says it manages the screen, with no font cache yet, as on its
    first start on a machine (it then reads its theme's fonts, a while, before it answers)."""
    if shutil.which("openbox") is None:
        raise HarnessError("openbox is not installed")
    environment = dict(os.environ, DISPLAY=display)
    cold = None
    if just_started:
        cold = tempfile.mkdtemp(prefix="tangleburr-fonts-")
        with open(os.path.join(cold, "fonts.conf"), "w") as file:
            file.write('<?xml version="1.0"?>\n<fontconfig>\n'
                       '  <include ignore_missing="yes">/etc/fonts/conf.d</include>\n'
                       '  <dir>/usr/share/fonts</dir>\n'
                       f'  <cachedir>{cold}/cache</cachedir>\n</fontconfig>\n')
        environment.update(FONTCONFIG_FILE=os.path.join(cold, "fonts.conf"),
                           XDG_CACHE_HOME=os.path.join(cold, "home-cache"))
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    x11 = X11(display)
    try:
        wait_until(lambda: x11.cardinals(x11.root(), "_NET_SUPPORTING_WM_CHECK")
                   or manager.poll() is not None, "openbox to manage the screen")
        if manager.poll() is not None:
            raise HarnessError(f"openbox ended with status {manager.returncode}")
        if not just_started:
            x11.frame_extents_answered("openbox to answer for its frames")
        yield manager
    finally:
        x11.close()
        if cold:
            shutil.rmtree(cold, ignore_errors=True)
        if manager.poll() is None:
            manager.terminate()
            try:
                manager.wait(timeout=5)
            except subprocess.TimeoutExpired:
                manager.kill()
                manager.wait()


# --- where the 320x200 picture lies in the window -------------------------------------------


class Layout:
    """The 4:3 picture area, centred in a window of the given size (black bars beside or above
    and below it), and the mapping from screen pixels to window pixels."""

    def __init__(self, width, height, scaling="fit"):
        self.window = (width, height)
        if scaling != "fit":
            self.left, self.top, self.width, self.height = place_picture(scaling, width, height)
            self.factor = 1
            return
        if width * 3 >= height * 4:
            self.height = height
            self.width = (height * 8 + 3) // 6  # rounded to the nearest pixel
        else:
            self.width = width
            self.height = (width * 6 + 4) // 8
        self.left = (width - self.width) // 2
        self.top = (height - self.height) // 2
        self.factor = 1
        # Beyond 1920x1440 the game scales to a whole fraction of the picture, at most
        # 1280x960, and stretches that: the picture is then a whole multiple of it.
        if self.width > 1920 or self.height > 1440:
            factor = max(-(-self.width // 1280), -(-self.height // 960))
            width, height = self.width // factor * factor, self.height // factor * factor
            self.left += (self.width - width) // 2
            self.top += (self.height - height) // 2
            self.width, self.height = width, height
            self.factor = factor

    def window_rect(self, x0, y0, x1, y1):
        """Window rectangle (x, y, w, h) lying inside screen pixels x0..x1-1, y0..y1-1, with a
        window pixel's margin kept free of the neighbours."""
        left = self.left + (x0 * self.width + SCREEN_WIDTH - 1) // SCREEN_WIDTH + 1
        right = self.left + (x1 * self.width) // SCREEN_WIDTH - 1
        top = self.top + (y0 * self.height + SCREEN_HEIGHT - 1) // SCREEN_HEIGHT + 1
        bottom = self.top + (y1 * self.height) // SCREEN_HEIGHT - 1
        return (left, top, max(1, right - left), max(1, bottom - top))

    def cell_rect(self, row, column):
        """Window rectangle of text cell (row, column), both counted from 1."""
        x, y = 8 * (column - 1), 8 * (row - 1)
        return self.window_rect(x, y, x + 8, y + 8)

    def screen_candidates(self, wx, wy):
        """Screen pixels that window pixel (wx, wy) may show, allowing for either rounding at
        the edge between two screen pixels (an edge as wide as the stretch's factor); None for
        the black bars."""
        px, py = wx - self.left, wy - self.top
        if not (0 <= px < self.width and 0 <= py < self.height):
            return None
        near = range(-self.factor, self.factor + 1)
        xs = {min(SCREEN_WIDTH - 1, max(0, ((px + d) * SCREEN_WIDTH) // self.width)) for d in near}
        ys = {min(SCREEN_HEIGHT - 1, max(0, ((py + d) * SCREEN_HEIGHT) // self.height))
              for d in near}
        return [(x, y) for x in xs for y in ys]


def place_picture(scaling, width, height):
    """(left, top, width, height) of the picture in a window of this size, --scaling integer
    or square, as the game places it (src/picture/picture.cpp)."""
    if scaling == "square":
        w, h = width, height
        if width * 5 > height * 8:
            w = (height * 16 + 5) // 10
        else:
            h = (width * 10 + 8) // 16
        return ((width - w) // 2, (height - h) // 2, w, h)
    best = None
    for a in range(1, width // SCREEN_WIDTH + 1):
        for b in range(1, height // SCREEN_HEIGHT + 1):
            off = abs(6 * a - 5 * b) / (5 * b)  # from 4:3
            near = off <= 1 / 8
            key = (near, a * b, -off) if near else (near, -off, a * b)
            if best is None or key > best[0]:
                best = (key, a, b)
    _, a, b = best
    w, h = a * SCREEN_WIDTH, b * SCREEN_HEIGHT
    return ((width - w) // 2, (height - h) // 2, w, h)


def any_colour(picture, rect, test):
    """True when some pixel of the window rectangle passes `test`."""
    x, y, w, h = rect
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            if test(picture.rgb(xx, yy)):
                return True
    return False


# --- the PNG screenshots written by the headless build ---------------------------------------


def read_indexed_png(path):
    """(pixels, palette) of an 8-bit indexed PNG as written by --screenshot: pixels a bytes of
    width*height indices, palette a list of (r, g, b)."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise HarnessError(f"{path} is not a PNG")
    position, width, height, palette, compressed = 8, 0, 0, [], b""
    while position < len(data):
        length, kind = struct.unpack_from(">I4s", data, position)
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack_from(">IIBB", body)
            if (depth, colour_type) != (8, 3):
                raise HarnessError(f"{path}: not 8-bit indexed")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(compressed)
    stride = width + 1
    rows, previous = [], bytearray(width)
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            left = line[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                pick = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[x] = (line[x] + pick) & 255
        rows.append(bytes(line))
        previous = line
    return b"".join(rows), palette


def is_blend(seen, first, second, slack=2):
    """True when `seen` lies on the way from colour `first` to colour `second` (a window pixel
    that straddles two screen pixels may show a mix of both, weighed by how much it covers)."""
    weights = []
    for s, a, b in zip(seen, first, second):
        if a == b:
            if abs(s - a) > slack:
                return False
        else:
            weight = (s - a) / (b - a)
            if not -0.02 <= weight <= 1.02:
                return False
            weights.append((weight, slack / abs(b - a)))
    if not weights:
        return True
    low = max(w - tolerance for w, tolerance in weights)
    high = min(w + tolerance for w, tolerance in weights)
    return low <= high


def compare_with_screen(picture, layout, pixels, palette):
    """Window pixels that show no colour the screen has at that place: a list of
    (wx, wy, seen, expected colours), empty when the window shows the screen. Rows that match
    the nearest-pixel picture exactly are passed whole; the others are checked pixel by pixel,
    allowing either rounding at the edges between screen pixels, or a mix of the two colours
    that meet there."""
    columns = [None] * picture.width
    for wx in range(picture.width):
        px = wx - layout.left
        if 0 <= px < layout.width:
            columns[wx] = (px * SCREEN_WIDTH) // layout.width
    wrong = []
    for wy in range(picture.height):
        py = wy - layout.top
        expected_row = []
        if 0 <= py < layout.height:
            sy = (py * SCREEN_HEIGHT) // layout.height
            for sx in columns:
                expected_row.append(BLACK if sx is None else palette[pixels[sy * SCREEN_WIDTH + sx]])
        else:
            expected_row = [BLACK] * picture.width
        seen_row = [picture.rgb(wx, wy) for wx in range(picture.width)]
        if seen_row == expected_row:
            continue
        for wx, seen in enumerate(seen_row):
            if seen == expected_row[wx]:
                continue
            candidates = layout.screen_candidates(wx, wy)
            if candidates is None:
                expected = {BLACK}
            else:
                expected = {palette[pixels[y * SCREEN_WIDTH + x]] for x, y in candidates}
            if seen in expected or any(is_blend(seen, a, b) for a in expected for b in expected):
                continue
            wrong.append((wx, wy, seen, sorted(expected)))
    return wrong


# --- the game in a window -------------------------------------------------------------------


class LiveGame:
    """tangleburr started in the X server `display`; standard input /dev/null unless given."""

    def __init__(self, binary, display, arguments, stdin=None, env=None, stdout=None,
                 renderer="software", config=None):
        self.workdir = tempfile.mkdtemp(prefix="tangleburr-live-")
        self.stderr_path = os.path.join(self.workdir, "stderr")
        environment = dict(os.environ if env is None else env)
        # The remembered settings live in a folder of the test's own (`config`), or in a fresh
        # one holding a settings file that remembers nothing, so that no run says it found none.
        if config is None:
            config = os.path.join(self.workdir, "config")
            os.makedirs(os.path.join(config, "tangleburr"))
            with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
                file.write("# nothing remembered\n")
        environment["XDG_CONFIG_HOME"] = config
        # The best scores go to a folder of the test's own too, never the user's.
        if env is None or "XDG_DATA_HOME" not in env:
            environment["XDG_DATA_HOME"] = os.path.join(self.workdir, "data")
        environment["DISPLAY"] = display
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("SDL_VIDEODRIVER", None)
        # For a sanitizer build: what system libraries keep at exit is not the program's leak.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        environment["LSAN_OPTIONS"] = ":".join(
            part for part in (environment.get("LSAN_OPTIONS"), f"suppressions={suppressions}")
            if part)
        if renderer:
            environment["SDL_RENDER_DRIVER"] = renderer
        else:
            environment.pop("SDL_RENDER_DRIVER", None)
        self.display = display
        self._stderr = open(self.stderr_path, "wb")
        self._stdin = stdin if stdin is not None else open(os.devnull, "rb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([binary] + list(arguments), stdin=self._stdin,
                                        stdout=stdout if stdout is not None else
                                        subprocess.DEVNULL,
                                        stderr=self._stderr, env=environment)
        self.window = None

    def path(self, name):
        return os.path.join(self.workdir, name)

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as file:
            return file.read().decode(errors="replace")

    def find_window(self, deadline=HANG):
        """Waits for the window titled TANGLEBURR, gives it the keyboard focus (there is no
        window manager) and returns its id."""
        end = time.monotonic() + deadline
        while self.window is None:
            if self.process.poll() is not None:
                raise HarnessError(f"the game ended with status {self.process.returncode} "
                                   f"before its window appeared; it said: {self.stderr()!r}")
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise HarnessError("no window titled TANGLEBURR appeared")
            try:
                found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                        "^TANGLEBURR$"], env=self._xenv(), capture_output=True,
                                       text=True, timeout=min(remaining, 2.0))
            except subprocess.TimeoutExpired:
                continue
            ids = found.stdout.split()
            if ids:
                self.window = int(ids[0])
        self.xdotool("windowfocus", "--sync", str(self.window))
        return self.window

    def _xenv(self):
        environment = dict(os.environ)
        environment["DISPLAY"] = self.display
        return environment

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], env=self._xenv(), capture_output=True,
                                text=True, timeout=10)
        if result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(arguments)} failed: {result.stderr.strip()}")
        return result.stdout

    def key(self, *names):
        self.xdotool("key", *names)

    def clear_overlay(self):
        """Takes the title's hint off the picture without the game seeing a key: F1 opens the
        help, F1 again closes it, and the hint is gone with the first of them. The window shows
        that a little later: wait for the picture (until_no_faults)."""
        self.xdotool("key", "F1", "F1")

    def key_down(self, name):
        self.xdotool("keydown", name)

    def key_up(self, name):
        self.xdotool("keyup", name)

    def running(self):
        return self.process.poll() is None

    def wait(self, deadline=HANG):
        """The exit status; HarnessError if the game is still running after `deadline`."""
        try:
            return self.process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the game did not end within {deadline:.0f} s") from None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._stderr.close()
        if self._stdin is not None and not isinstance(self._stdin, int):
            with contextlib.suppress(Exception):
                self._stdin.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def send_signal(self, number):
        self.process.send_signal(number)


def window_differences(x11, window, layout, pixels, palette):
    """compare_with_screen on the window as it is now; a fault of its own when it is gone."""
    picture = x11.grab(window)
    if picture is None:
        return ["the window is gone"]
    return compare_with_screen(picture, layout, pixels, palette)


def title_shown(x11, window, layout):
    """True once the first cell of the title shows colour 5."""
    picture = x11.grab(window, *layout.cell_rect(10, 15))
    return picture is not None and any_colour(
        picture, (0, 0, picture.width, picture.height), lambda rgb: rgb == MAGENTA)


def title_gone(x11, window, layout):
    """True once the title's cells hold no colour 5 (the screen was cleared for play)."""
    for column in range(15, 25):
        picture = x11.grab(window, *layout.cell_rect(10, column))
        if picture is None or any_colour(picture, (0, 0, picture.width, picture.height),
                                         lambda rgb: rgb == MAGENTA):
            return False
    return True


def lit(x11, window, layout, x0, y0, x1, y1):
    """True when some window pixel inside screen pixels x0..x1-1, y0..y1-1 is not black."""
    picture = x11.grab(window, *layout.window_rect(x0, y0, x1, y1))
    return picture is not None and any_colour(
        picture, (0, 0, picture.width, picture.height), lambda rgb: rgb != BLACK)


def headless_run(binary, demo_text, workdir, *extra):
    """Replays a demo headless; returns (status, trace text, stderr)."""
    demo = os.path.join(workdir, "replayed.demo")
    trace = os.path.join(workdir, "replayed.trace")
    with open(demo, "w") as file:
        file.write(demo_text)
    result = subprocess.run([binary, "--playback", demo, "--headless", "--trace", trace, *extra],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    text = ""
    if os.path.exists(trace):
        with open(trace) as file:
            text = file.read()
    return result.returncode, text, result.stderr


def parse_ticks(trace_text):
    """The tick lines of a trace as lists of ints: T S D HX HY I N A FX FY (CRC left out)."""
    ticks = []
    for line in trace_text.splitlines():
        fields = line.split()
        if fields and fields[0] == "tick":
            ticks.append([int(value) for value in fields[1:11]])
    return ticks
