"""Another X client holding a key: grabs one combination on the root window
and keeps it until killed, as a program with a global key of its own does.

    x_grab.py KEYSYM MODIFIER...      (MODIFIER: control, mod1, mod2, shift, mod4)

Prints READY once the server has the grab. Through libX11 with ctypes, so
the tests need no Xlib binding.
"""
import ctypes
import signal
import sys

MASKS = {"shift": 1 << 0, "control": 1 << 2, "mod1": 1 << 3, "mod2": 1 << 4, "mod4": 1 << 6}

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(sys.argv[1].encode()))
mask = 0
for name in sys.argv[2:]:
    mask |= MASKS[name]
GRAB_MODE_ASYNC = 1
x.XGrabKey(display, keycode, mask, x.XDefaultRootWindow(display), 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
x.XSync(display, 0)
print("READY", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
