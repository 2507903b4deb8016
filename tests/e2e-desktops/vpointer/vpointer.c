// A pointer for a headless wlroots compositor, whose seat has no pointer of its own.
//   vpointer [--size WxH] move X Y
//   vpointer [--size WxH] click X Y [left|right|middle]
// X and Y are layout coordinates; WxH is the layout's size (default 1280x800).
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "virtual-pointer-client.h"

static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct wl_seat *seat;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static int usage(void) {
  fprintf(stderr, "usage: vpointer [--size WxH] move X Y | click X Y [left|right|middle]\n");
  return 2;
}

int main(int argc, char **argv) {
  unsigned width = 1280, height = 800;
  int arg = 1;
  if (arg + 1 < argc && strcmp(argv[arg], "--size") == 0) {
    if (sscanf(argv[arg + 1], "%ux%u", &width, &height) != 2) return usage();
    arg += 2;
  }
  if (argc - arg < 3) return usage();
  const char *action = argv[arg];
  unsigned x = (unsigned)atoi(argv[arg + 1]), y = (unsigned)atoi(argv[arg + 2]);
  uint32_t button = BTN_LEFT;
  if (argc - arg > 3) {
    if (strcmp(argv[arg + 3], "right") == 0) button = BTN_RIGHT;
    else if (strcmp(argv[arg + 3], "middle") == 0) button = BTN_MIDDLE;
    else if (strcmp(argv[arg + 3], "left") != 0) return usage();
  }
  int click = strcmp(action, "click") == 0;
  if (!click && strcmp(action, "move") != 0) return usage();

  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "vpointer: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "vpointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  if (click) {
    // Apart in time, as a hand would do it: some clients ignore a press and release in one frame.
    usleep(50 * 1000);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    usleep(50 * 1000);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
  }
  // Destroying the device right away could drop the last events before the compositor reads them.
  usleep(50 * 1000);
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
