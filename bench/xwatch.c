// Watches the X server for the top-level windows of the benchmarked programs
// and prints, on standard output, one line per event with the CLOCK_MONOTONIC
// time at which the event reached us:
//
//   <ns> ready
//   <ns> viewable <window> <pid> <role> <x> <y> <width> <height>
//   <ns> unviewable <window> <pid> <role>
//   <ns> geometry <window> <pid> <role> <x> <y> <width> <height>
//   <ns> destroy <window> <pid> <role>
//
// "viewable" is the moment the X server would show the window: the window
// and every ancestor (the window manager's frame) mapped. Coordinates are on
// the root window. <role> is WM_WINDOW_ROLE, or "-" when the window has none;
// <pid> is _NET_WM_PID, or 0.
//
// Events are read as they come, so each time is the event's arrival here,
// a fraction of a millisecond after the server sent it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxWindows = 4096 };

typedef struct {
  Window id;
  Window client;  // for a frame: the client window it holds; else 0
  int viewable;
  int pid;
  char role[64];
  int identified;
} Tracked;

static Tracked windows[kMaxWindows];
static int window_count;
static Display* display;
static Window root;
static Atom atom_pid, atom_role;

static long long monotonic_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Windows come and go between an event and our question about them.
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static Tracked* find(Window id) {
  for (int i = 0; i < window_count; ++i)
    if (windows[i].id == id) return &windows[i];
  return NULL;
}

static Tracked* track(Window id) {
  Tracked* t = find(id);
  if (t) return t;
  if (window_count == kMaxWindows) {
    // Forget the oldest half; a benchmark run makes a few dozen windows.
    memmove(windows, windows + kMaxWindows / 2, sizeof(Tracked) * (kMaxWindows / 2));
    window_count = kMaxWindows / 2;
  }
  t = &windows[window_count++];
  memset(t, 0, sizeof *t);
  t->id = id;
  XSelectInput(display, id, StructureNotifyMask);
  return t;
}

static void identify(Tracked* t) {
  if (t->identified) return;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  t->pid = 0;
  strcpy(t->role, "-");
  if (XGetWindowProperty(display, t->id, atom_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (count == 1 && format == 32) t->pid = (int)*(unsigned long*)data;
    XFree(data);
  }
  data = NULL;
  if (XGetWindowProperty(display, t->id, atom_role, 0, 16, False, XA_STRING, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (count > 0 && format == 8) snprintf(t->role, sizeof t->role, "%.*s", (int)count, (char*)data);
    XFree(data);
  }
  // Only the programs' own windows carry a pid; frames and the like do not.
  if (t->pid != 0) t->identified = 1;
}

static int client_geometry(Window id, int* x, int* y, int* w, int* h) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, id, &a)) return 0;
  Window child;
  if (!XTranslateCoordinates(display, id, root, 0, 0, x, y, &child)) return 0;
  *w = a.width;
  *h = a.height;
  return a.map_state == IsViewable ? 2 : 1;
}

static Tracked* client_of(Window id) {
  Tracked* t = find(id);
  if (!t) return NULL;
  if (t->client) return find(t->client);
  return t;
}

static void check_viewable(Tracked* c) {
  if (!c) return;
  identify(c);
  if (!c->identified) return;
  int x, y, w, h;
  int state = client_geometry(c->id, &x, &y, &w, &h);
  if (state == 2 && !c->viewable) {
    c->viewable = 1;
    printf("%lld viewable %lu %d %s %d %d %d %d\n", monotonic_ns(), c->id, c->pid, c->role, x, y, w, h);
  } else if (state != 2 && c->viewable) {
    c->viewable = 0;
    printf("%lld unviewable %lu %d %s\n", monotonic_ns(), c->id, c->pid, c->role);
  }
}

// For structure events, XAnyEvent.window is the window that selected them.
static int reported_to_root(const XEvent* e) {
  Window subject;
  switch (e->type) {
  case ReparentNotify: subject = e->xreparent.window; break;
  case MapNotify: subject = e->xmap.window; break;
  case UnmapNotify: subject = e->xunmap.window; break;
  case ConfigureNotify: subject = e->xconfigure.window; break;
  case DestroyNotify: subject = e->xdestroywindow.window; break;
  default: return 0;
  }
  return e->xany.window == root && subject != root;
}

int main(void) {
  setvbuf(stdout, NULL, _IOLBF, 0);
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xwatch: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  root = DefaultRootWindow(display);
  atom_pid = XInternAtom(display, "_NET_WM_PID", False);
  atom_role = XInternAtom(display, "WM_WINDOW_ROLE", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  printf("%lld ready\n", monotonic_ns());

  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
    // Root's children report to both root and themselves: take each event
    // once, from the window's own selection.
    if (e.type != CreateNotify && reported_to_root(&e)) continue;
    switch (e.type) {
    case CreateNotify:
      if (e.xcreatewindow.parent == root && !e.xcreatewindow.override_redirect) track(e.xcreatewindow.window);
      break;
    case ReparentNotify: {
      Tracked* c = find(e.xreparent.window);
      if (c && e.xreparent.parent != root) {
        Tracked* frame = track(e.xreparent.parent);
        frame->client = c->id;
      }
      break;
    }
    case MapNotify:
    case UnmapNotify: {
      Window w = e.type == MapNotify ? e.xmap.window : e.xunmap.window;
      check_viewable(client_of(w));
      break;
    }
    case ConfigureNotify: {
      Tracked* c = client_of(e.xconfigure.window);
      if (!c) break;
      identify(c);
      if (!c->identified) break;
      int x, y, w, h;
      if (client_geometry(c->id, &x, &y, &w, &h))
        printf("%lld geometry %lu %d %s %d %d %d %d\n", monotonic_ns(), c->id, c->pid, c->role, x, y, w, h);
      break;
    }
    case DestroyNotify: {
      Tracked* t = find(e.xdestroywindow.window);
      if (t && t->identified && !t->client)
        printf("%lld destroy %lu %d %s\n", monotonic_ns(), t->id, t->pid, t->role);
      if (t) t->id = 0;
      break;
    }
    default:
      break;
    }
  }
}
