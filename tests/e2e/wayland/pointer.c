/* A pointer for the tests on a headless wlroots compositor, which has no
 * input device of its own. It lives as long as the test desktop: a seat
 * whose pointer comes and goes makes clients create their wl_pointer only
 * after the first events were sent to nobody. Each line read on standard
 * input is one gesture, in layout pixels of a WIDTHxHEIGHT desktop:
 *
 *   WIDTHxHEIGHT move X Y | press | release | wait MS ...
 *
 * Each step is sent and flushed before the next; "wait" sleeps. "ok" (or
 * "error: ...") is written back once the compositor has seen the whole line. */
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

/* Runs one line of steps; NULL when done, else what was wrong. */
static const char *gesture(struct wl_display *display, struct zwlr_virtual_pointer_v1 *pointer, char *line) {
  unsigned width = 0, height = 0;
  char *word = strtok(line, " \t\n");
  if (!word || sscanf(word, "%ux%u", &width, &height) != 2 || !width || !height) return "no WIDTHxHEIGHT";
  while ((word = strtok(NULL, " \t\n"))) {
    if (strcmp(word, "move") == 0) {
      char *x = strtok(NULL, " \t\n"), *y = x ? strtok(NULL, " \t\n") : NULL;
      if (!y) return "move needs X Y";
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)atoi(x), (uint32_t)atoi(y), width,
                                              height);
    } else if (strcmp(word, "press") == 0 || strcmp(word, "release") == 0) {
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, word[0] == 'p' ? 1 : 0);
    } else if (strcmp(word, "wait") == 0) {
      char *ms = strtok(NULL, " \t\n");
      if (!ms) return "wait needs MS";
      usleep((useconds_t)atoi(ms) * 1000);
      continue;
    } else {
      return "unknown step";
    }
    zwlr_virtual_pointer_v1_frame(pointer);
    if (wl_display_roundtrip(display) < 0) return "the compositor is gone";
  }
  return NULL;
}

int main(void) {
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
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  char line[65536];
  while (fgets(line, sizeof line, stdin)) {
    const char *error = gesture(display, pointer, line);
    if (error)
      printf("error: %s\n", error);
    else
      printf("ok\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
