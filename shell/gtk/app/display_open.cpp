#include "shell/gtk/app/display_open.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>

#include "shell/core/notice.h"

namespace vantorel::shell::gtk {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

void on_global(void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(found) = true;
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

// Whether the compositor answers, and whether it offers layer-shell: one registry round trip.
void probe_wayland(DisplayOffer& offer) {
  if (!offer.wayland_display) return;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return;
  static const wl_registry_listener listener{&on_global, &on_global_remove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &offer.layer_shell);
  offer.wayland_opens = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
}

void probe_x11(DisplayOffer& offer) {
  if (!offer.x11_display) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  offer.x11_opens = true;
  XCloseDisplay(display);
}

// GNOME Shell's own word for its version, from the session bus; nothing where no shell answers.
std::optional<std::string> gnome_shell_version() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  constexpr int kTimeoutMs = 2000;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return std::nullopt;
  std::optional<std::string> version;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) version = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

}  // namespace

Result<BackendChoice> open_display() {
  DisplayOffer offer;
  offer.forced = variable("GDK_BACKEND");
  offer.wayland_display = variable("WAYLAND_DISPLAY");
  offer.x11_display = variable("DISPLAY");
  probe_wayland(offer);
  probe_x11(offer);
  // Only where it matters: a compositor without layer-shell hosting X windows, as mutter does.
  if (offer.wayland_opens && !offer.layer_shell && offer.x11_opens) offer.gnome_shell_version = gnome_shell_version();

  auto choice = choose_backend(offer);
  if (!choice) return choice;
  const char* name = backend_name(choice.value().backend);
  // The web processes and anything started later follow the same choice.
  g_setenv("GDK_BACKEND", name, TRUE);
  gdk_set_allowed_backends(name);
  if (!gtk_init_check(nullptr, nullptr)) return Error{std::string("cannot open the ") + name + " display"};
  if (!choice.value().note.empty()) core::notice(choice.value().note);
  return choice;
}

}  // namespace vantorel::shell::gtk
