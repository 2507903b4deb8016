/*
 * Writes the tray's icons as SVG files and returns the directory to hand to hosts. Each icon is
 * recoloured if its name marks it as symbolic, then written both into a theme tree and loose in
 * the root; the first failure ends the run and leaves earlier files in place.
 */
#include "shell/gtk/icon_theme_dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <string_view>

namespace vantorel::shell::gtk {

namespace {

std::string default_root() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset. With /run/user/1000 the icons go to
  // /run/user/1000/vantorel/icons.
  const std::string base = runtime && *runtime ? runtime : g_get_user_cache_dir();
  return base + "/vantorel/icons";
}

std::string hex(Rgb colour) {
  // Room for "#", six digits and the terminator: {46, 52, 54} gives "#2e3436".
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

std::string recoloured(std::string svg, const std::string& colour) {
  const std::string from = kSymbolicColour;
  // The search goes on behind the inserted text, so it ends even when the new colour equals the
  // old one. The match is case-sensitive.
  for (auto at = svg.find(from); at != std::string::npos; at = svg.find(from, at + colour.size())) {
    svg.replace(at, from.size(), colour);
  }
  return svg;
}

bool is_symbolic(const std::string& name) {
  constexpr std::string_view kSuffix = "-symbolic";
  // The length is tested first, as the subtraction would wrap round for a shorter name.
  return name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

Result<void> write(const std::string& directory, const std::string& name, const std::string& svg) {
  // Succeeds if the directory exists; the owner-only mode applies to directories created here.
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) return Error{"couldn't create " + directory};
  const std::string path = directory + "/" + name + ".svg";
  GError* error = nullptr;
  // GLib writes a temporary file and renames it over the old one, so a host reading meanwhile
  // never sees half an icon.
  if (!g_file_set_contents(path.c_str(), svg.data(), static_cast<gssize>(svg.size()), &error)) {
    std::string text = "couldn't write " + path + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return Error{text};
  }
  return {};
}

}  // namespace

Result<std::string> write_icon_theme(const std::vector<ThemeIcon>& icons, Rgb symbolic_colour, std::string root) {
  if (root.empty()) root = default_root();
  for (const ThemeIcon& icon : icons) {
    const std::string svg = is_symbolic(icon.name) ? recoloured(icon.svg, hex(symbolic_colour)) : icon.svg;
    // Some hosts look the path up as a theme root, others for loose icons in it: both find these.
    for (const std::string& directory : {root + "/hicolor/scalable/status", root}) {
      if (auto written = write(directory, icon.name, svg); !written) return Error{written.error()};
    }
  }
  return root;
}

}  // namespace vantorel::shell::gtk
