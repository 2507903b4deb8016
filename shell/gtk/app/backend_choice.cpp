#include "shell/gtk/app/backend_choice.h"

#include <cstdio>
#include <sstream>

namespace vantorel::shell::gtk {

namespace {

struct Preference {
  std::optional<Backend> backend;
  bool any = false;  // "*": whichever works
};

// The first entry of a GDK_BACKEND list that is one of ours or "*"; other backends are skipped.
Preference preferred(const std::string& forced) {
  std::stringstream list(forced);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    if (entry == "x11") return {Backend::X11};
    if (entry == "wayland") return {Backend::Wayland};
    if (entry == "*") return {std::nullopt, true};
  }
  return {};
}

bool opens(const DisplayOffer& offer, Backend backend) {
  return backend == Backend::X11 ? offer.x11_opens : offer.wayland_opens;
}

// Whether GNOME Shell `version` comes with a mutter that resets an XWayland surface's input region
// at each commit: every release before 44.2 (44.alpha, 44.rc and the like come before 44.0).
bool resets_input_on_commit(const std::string& version) {
  int major = 0;
  int minor = 0;
  const int read = std::sscanf(version.c_str(), "%d.%d", &major, &minor);
  if (read < 1) return true;
  if (read < 2) minor = -1;
  return major < 44 || (major == 44 && minor < 2);
}

std::string variable_state(const char* name, const std::optional<std::string>& value) {
  if (!value) return std::string(name) + " is not set";
  return std::string(name) + " (" + *value + ") cannot be opened";
}

std::string nothing_opens(const DisplayOffer& offer) {
  if (!offer.wayland_display && !offer.x11_display) return "no display: neither WAYLAND_DISPLAY nor DISPLAY is set";
  if (offer.wayland_display && offer.x11_display) {
    return "no display: neither WAYLAND_DISPLAY (" + *offer.wayland_display + ") nor DISPLAY (" + *offer.x11_display +
           ") can be opened";
  }
  return "no display: " + variable_state("WAYLAND_DISPLAY", offer.wayland_display) + " and " +
         variable_state("DISPLAY", offer.x11_display);
}

BackendChoice taking(const DisplayOffer& offer, Backend backend) {
  BackendChoice choice;
  choice.backend = backend;
  if (backend == Backend::Wayland) {
    choice.layer_shell = offer.layer_shell;
    if (!offer.layer_shell) {
      choice.overlay_refusal =
          "this Wayland compositor offers no layer-shell, so no window can float above the others "
          "without taking their clicks";
    }
  } else if (offer.wayland_opens && offer.layer_shell) {
    // Measured: sway hands native windows no click through an X11 window's empty input shape, while
    // mutter, the compositor without layer-shell, honours that shape for every window beneath.
    choice.overlay_refusal =
        "running through XWayland (GDK_BACKEND=x11), where clicks would not pass through it to Wayland windows";
  } else if (offer.wayland_opens) {
    // Where the version cannot be read the overlay changes its shape all the same: that costs a
    // request per frame where it is not needed, its absence every click where it is.
    choice.reshape_overlay_each_frame =
        !offer.gnome_shell_version || resets_input_on_commit(*offer.gnome_shell_version);
  }
  return choice;
}

std::optional<Backend> automatic(const DisplayOffer& offer) {
  if (offer.wayland_opens && offer.layer_shell) return Backend::Wayland;
  if (offer.x11_opens) return Backend::X11;
  if (offer.wayland_opens) return Backend::Wayland;
  return std::nullopt;
}

}  // namespace

const char* backend_name(Backend backend) { return backend == Backend::X11 ? "x11" : "wayland"; }

Result<BackendChoice> choose_backend(const DisplayOffer& offer) {
  const Preference preference = offer.forced ? preferred(*offer.forced) : Preference{std::nullopt, true};
  const std::optional<Backend> wanted = preference.backend;
  const std::optional<Backend> fallback = automatic(offer);
  if (wanted && opens(offer, *wanted)) {
    // Plain Wayland can neither place the panel nor draw the overlay, so XWayland wins over it.
    const bool worse = *wanted == Backend::Wayland && !offer.layer_shell && offer.x11_opens;
    if (!worse) return taking(offer, *wanted);
  }
  if (!fallback) return Error{nothing_opens(offer)};
  BackendChoice choice = taking(offer, *fallback);
  if (!preference.any && (!wanted || *wanted != *fallback)) {
    std::string why;
    if (!wanted) {
      why = "names no backend this program can use";
    } else if (!opens(offer, *wanted)) {
      why = *wanted == Backend::X11 ? variable_state("DISPLAY", offer.x11_display)
                                    : variable_state("WAYLAND_DISPLAY", offer.wayland_display);
      why = "is not usable: " + why;
    } else {
      why = "is not used: this compositor offers no layer-shell, which this program's windows need";
    }
    choice.note = "GDK_BACKEND=" + *offer.forced + " " + why + "; using " + backend_name(*fallback);
  }
  return choice;
}

}  // namespace vantorel::shell::gtk
