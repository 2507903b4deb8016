#include "shell/gtk/window/matte/content_drawing.h"

#include <cstdlib>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/core/notice.h"

namespace vantorel::shell::gtk {

ContentDrawingChoice choose_content_drawing(const char* forced, unsigned major, unsigned minor) {
  const bool blends = !(major == 2 && minor == 52);
  ContentDrawingChoice choice{blends ? ContentDrawing::Matted : ContentDrawing::Plain, std::nullopt};
  if (forced == nullptr || *forced == '\0') return choice;
  const std::string_view value(forced);
  if (value == "matted") {
    choice.drawing = ContentDrawing::Matted;
  } else if (value == "plain") {
    choice.drawing = ContentDrawing::Plain;
  } else {
    choice.error =
        "VANTOREL_CONTENT_DRAWING is \"" + std::string(value) + "\", neither \"matted\" nor \"plain\"; ignored";
  }
  return choice;
}

ContentDrawing content_drawing() {
  static const ContentDrawing chosen = [] {
    const ContentDrawingChoice choice = choose_content_drawing(std::getenv("VANTOREL_CONTENT_DRAWING"),
                                                               webkit_get_major_version(), webkit_get_minor_version());
    if (choice.error) core::notice(*choice.error);
    return choice.drawing;
  }();
  return chosen;
}

}  // namespace vantorel::shell::gtk
