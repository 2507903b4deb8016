// Build-time tool: renders the application icon, drawn in code, to the PNG files of the hicolor
// icon theme, so the installed icons are the very drawing the program shows as its window icon.
// Usage: vantorel_icons OUTPUT_DIR NAME SIZE...; writes OUTPUT_DIR/SIZExSIZE/apps/NAME.png.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "config/icon.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    const auto rgba = vantorel::config::app_icon_rgba(size);
    const std::string sizes = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = out / sizes / "apps";
    std::filesystem::create_directories(dir);
    GdkPixbuf* image =
        gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4, nullptr, nullptr);
    GError* error = nullptr;
    const std::string file = (dir / (name + ".png")).string();
    const bool saved = gdk_pixbuf_save(image, file.c_str(), "png", &error, nullptr);
    g_object_unref(image);
    if (!saved) {
      std::fprintf(stderr, "couldn't write %s: %s\n", file.c_str(), error->message);
      g_error_free(error);
      return 1;
    }
  }
  return 0;
}
