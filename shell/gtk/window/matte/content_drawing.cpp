#include "shell/gtk/window/matte/content_drawing.h"

#include <cstdlib>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/core/notice.h"
#include "shell/gtk/window/matte/store_tap.h"

namespace vantorel::shell::gtk {

ContentDrawingChoice choose_content_drawing(const char* forced, unsigned major, unsigned minor) {
  ContentDrawing drawing = ContentDrawing::Matted;
  if (major == 2 && minor == 52) drawing = ContentDrawing::Plain;
  if (major == 2 && minor >= 46 && minor < 52) drawing = ContentDrawing::Tapped;
  ContentDrawingChoice choice{drawing, std::nullopt};
  if (forced == nullptr || *forced == '\0') return choice;
  const std::string_view value(forced);
  if (value == "matted") {
    choice.drawing = ContentDrawing::Matted;
  } else if (value == "tapped") {
    choice.drawing = ContentDrawing::Tapped;
  } else if (value == "plain") {
    choice.drawing = ContentDrawing::Plain;
  } else {
    choice.error =
        "VANTOREL_CONTENT_DRAWING is \"" + std::string(value) + "\", not \"matted\", \"tapped\" or \"plain\"; ignored";
  }
  return choice;
}

ContentDrawing content_drawing() {
  static const ContentDrawing chosen = [] {
    const ContentDrawingChoice choice = choose_content_drawing(std::getenv("VANTOREL_CONTENT_DRAWING"),
                                                               webkit_get_major_version(), webkit_get_minor_version());
    if (choice.error) core::notice(*choice.error);
    if (choice.drawing == ContentDrawing::Tapped && !StoreTap::reaches_engine()) {
      core::notice("the engine's store cannot be tapped in this program; the overlay is matted");
      return ContentDrawing::Matted;
    }
    return choice.drawing;
  }();
  return chosen;
}

}  // namespace vantorel::shell::gtk
