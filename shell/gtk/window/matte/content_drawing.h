#pragma once

// How a window whose transparent page moves is drawn. Unaccelerated, engines before 2.52 blend each
// update of a transparent page over the pixels they keep, so a hand that moves would leave copies
// of itself: there the page is matted (shell/gtk/window/matte/matted_view.h). In 2.52 an update
// replaces the pixels it covers, and the view is drawn plainly. 2.54 leaves copies of a gliding hand
// again, so it and later engines are matted too, until one is seen to draw plainly without them.

#include <optional>
#include <string>

namespace vantorel::shell::gtk {

enum class ContentDrawing { Matted, Plain };

struct ContentDrawingChoice {
  ContentDrawing drawing;
  // Set when `forced` named no way of drawing: it is ignored.
  std::optional<std::string> error;
};

// The choice for an engine of version `major`.`minor`; `forced` ("matted" or "plain", from
// VANTOREL_CONTENT_DRAWING), when set, wins.
ContentDrawingChoice choose_content_drawing(const char* forced, unsigned major, unsigned minor);

// The choice for this process, made once: the running engine's version and the environment.
ContentDrawing content_drawing();

}  // namespace vantorel::shell::gtk
