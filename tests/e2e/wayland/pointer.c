/* A pointer for the tests on a headless wlroots compositor, which has no
 * input device of its own: drives a virtual pointer through the steps
 * given as arguments, in layout pixels of a WIDTHxHEIGHT desktop.
 *
 *   pellix-test-pointer WIDTHxHEIGHT move X Y | press | release | wait MS ...
 *
 * Each step is sent and flushed before the next; "wait" sleeps. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>

#include "virtual-pointer-client-protocol.h"

#define BTN_LEFT 0x110

static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct wl_seat *seat;

static void global_cb(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5);
}

static void global_remove_cb(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int main(int argc, char **argv) {
  unsigned width = 0, height = 0;
  if (argc < 2 || sscanf(argv[1], "%ux%u", &width, &height) != 2) {
    fprintf(stderr, "usage: %s WIDTHxHEIGHT steps...\n", argv[0]);
    return 2;
  }
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  static const struct wl_registry_listener listener = {global_cb, global_remove_cb};
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "the compositor offers no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "move") == 0 && i + 2 < argc) {
      unsigned x = (unsigned)atoi(argv[i + 1]), y = (unsigned)atoi(argv[i + 2]);
      i += 2;
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
    } else if (strcmp(argv[i], "press") == 0 || strcmp(argv[i], "release") == 0) {
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, argv[i][0] == 'p' ? 1 : 0);
    } else if (strcmp(argv[i], "wait") == 0 && i + 1 < argc) {
      usleep((useconds_t)atoi(argv[++i]) * 1000);
      continue;
    } else {
      fprintf(stderr, "unknown step %s\n", argv[i]);
      return 2;
    }
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
