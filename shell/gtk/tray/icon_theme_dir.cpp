#include "shell/gtk/tray/icon_theme_dir.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/unique_fd.h"

namespace vantorel::shell::gtk {

namespace {

constexpr const char* kThemeFolders[] = {"hicolor", "scalable", "status"};

std::string errno_text() { return std::strerror(errno); }

// A directory this user owns that no one else may enter or change.
bool is_private(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Opens (creating it if need be) the folder `name` in `parent`, never through a link, and only if
// it is private.
Result<UniqueFd> private_folder(int parent, const char* name) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return Error{std::string(name) + ": " + errno_text()};
  UniqueFd fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return Error{std::string(name) + ": " + errno_text()};
  if (!is_private(fd.get())) return Error{std::string(name) + " is not this user's private folder"};
  return fd;
}

// The folder reached from the open folder `from` along `names`, each level private.
template <class Names>
Result<UniqueFd> descend(int from, const Names& names) {
  UniqueFd fd;
  for (const char* name : names) {
    auto next = private_folder(fd.valid() ? fd.get() : from, name);
    if (!next) return Error{next.error()};
    fd = std::move(next.value());
  }
  return fd;
}

// The folder under `base` along `names`, each level private.
Result<UniqueFd> private_path(const std::string& base, std::initializer_list<const char*> names) {
  // The base is the environment's own choice, such as a cache directory not made yet.
  g_mkdir_with_parents(base.c_str(), 0700);
  UniqueFd fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Error{base + ": " + errno_text()};
  return descend(fd.get(), names);
}

bool is_absolute(const char* path) { return path && path[0] == '/'; }

// Where the theme goes by default: in the runtime directory, else in the user's cache; empty when
// neither is an absolute path (as with HOME set to nothing). Read at each call, as the
// environment is now.
std::string default_base() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (is_absolute(runtime)) return runtime;
  const char* cache = g_getenv("XDG_CACHE_HOME");
  if (is_absolute(cache)) return cache;
  const char* home = g_getenv("HOME");
  return is_absolute(home) ? std::string(home) + "/.cache" : "";
}

// A fresh folder only this user can reach, in the temporary directory.
Result<std::pair<std::string, UniqueFd>> fresh_folder(std::string_view application) {
  const char* tmp = g_get_tmp_dir();
  std::string path = std::string(is_absolute(tmp) ? tmp : "/tmp") + "/" + std::string(application) + "-icons-XXXXXX";
  if (!mkdtemp(path.data())) return Error{"couldn't make a folder for the tray's icons: " + errno_text()};
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || !is_private(fd.get())) return Error{"couldn't open " + path};
  return std::pair{std::move(path), std::move(fd)};
}

// The theme's root folder and the folder of its status icons in it, both private.
struct Theme {
  std::string path;
  UniqueFd root;
  UniqueFd status;
};

Result<Theme> open_theme(std::string path, UniqueFd root) {
  auto status = descend(root.get(), kThemeFolders);
  if (!status) return Error{"couldn't write the tray's icons in " + path + ": " + status.error()};
  return Theme{std::move(path), std::move(root), std::move(status.value())};
}

std::string hex(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

std::string recoloured(std::string svg, const std::string& colour) {
  const std::string from = kMonochromeInk;
  for (auto at = svg.find(from); at != std::string::npos; at = svg.find(from, at + colour.size())) {
    svg.replace(at, from.size(), colour);
  }
  return svg;
}

// Writes the file whole under a temporary name, then puts it in place, so a host never reads half.
Result<void> write(int folder, const std::string& name, const std::string& svg) {
  const std::string file = name + ".svg";
  const std::string partial = "." + file + ".partial";
  UniqueFd fd(openat(folder, partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) return Error{"couldn't write " + file + ": " + errno_text()};
  std::string_view rest = svg;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Error{"couldn't write " + file + ": " + errno_text()};
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (renameat(folder, partial.c_str(), folder, file.c_str()) != 0) {
    return Error{"couldn't write " + file + ": " + errno_text()};
  }
  return {};
}

}  // namespace

std::string theme_icon_name(std::string_view application, const Drawing& drawing) {
  return std::string(application) + "-" + drawing.id + (drawing.monochrome ? "-symbolic" : "");
}

Result<std::string> write_icon_theme(const std::vector<Drawing>& drawings, std::string_view application,
                                     Rgb monochrome_ink) {
  std::optional<Theme> theme;
  if (const std::string base = default_base(); !base.empty()) {
    const std::string own(application);
    if (auto root = private_path(base, {own.c_str(), "icons"})) {
      if (auto opened = open_theme(base + "/" + own + "/icons", std::move(root.value()))) {
        theme = std::move(opened.value());
      }
    }
  }
  if (!theme) {
    auto opened = fresh_folder(application).and_then([](std::pair<std::string, UniqueFd> fresh) {
      return open_theme(std::move(fresh.first), std::move(fresh.second));
    });
    if (!opened) return Error{opened.error()};
    theme = std::move(opened.value());
  }
  for (const Drawing& drawing : drawings) {
    const std::string svg = drawing.monochrome ? recoloured(drawing.svg, hex(monochrome_ink)) : drawing.svg;
    const std::string name = theme_icon_name(application, drawing);
    // Some hosts look the path up as a theme root, others for loose icons in it: both find these.
    for (int folder : {theme->status.get(), theme->root.get()}) {
      if (auto written = write(folder, name, svg); !written) return Error{written.error()};
    }
  }
  return theme->path;
}

}  // namespace vantorel::shell::gtk
