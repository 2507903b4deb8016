#pragma once

// How a window whose transparent page moves is drawn. Unaccelerated, engines before 2.52 blend each
// update of a transparent page over the pixels they keep, so a hand that moves would leave copies
// of itself. From 2.46 to 2.51 each update is taken out of the engine's store as it comes
// (shell/gtk/window/matte/store_tap.h); other engines before 2.52 have a store of another kind, and
// their page is matted (shell/gtk/window/matte/matted_view.h). In 2.52 an update replaces the pixels
// it covers, and the view is drawn plainly. 2.54 leaves copies of a gliding hand again and marks no
// store, so it and later engines are matted, until one is seen to draw plainly without them.

#include <optional>
#include <string>

namespace vantorel::shell::gtk {

enum class ContentDrawing { Matted, Tapped, Plain };

struct ContentDrawingChoice {
  ContentDrawing drawing;
  // Set when `forced` named no way of drawing: it is ignored.
  std::optional<std::string> error;
};

// The choice for an engine of version `major`.`minor`; `forced` ("matted", "tapped" or "plain",
// from VANTOREL_CONTENT_DRAWING), when set, wins.
ContentDrawingChoice choose_content_drawing(const char* forced, unsigned major, unsigned minor);

// The choice for this process, made once: the running engine's version and the environment.
ContentDrawing content_drawing();

}  // namespace vantorel::shell::gtk
