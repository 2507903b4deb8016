#pragma once

// How a layer surface is anchored to its monitor so that it shows where a placement puts it. At a
// side of the free area with a bar beyond, it is anchored there with no margin: the compositor puts
// it beside the bar, whatever the bar's real thickness. Across the other axis it is anchored to the
// monitor side its centre is nearer, at the corner's distance from that side. Pure: a physical
// placement and the window's logical size in, logical margins out.

#include "shell/shell.h"

namespace vantorel::shell::gtk {

struct LayerAnchoring {
  // One side of each axis is anchored: the far one (bottom, right) or the near one (top, left).
  bool bottom = false;
  bool right = false;
  // Logical pixels; zero for the sides not anchored.
  int margin_top = 0;
  int margin_bottom = 0;
  int margin_left = 0;
  int margin_right = 0;
};

LayerAnchoring layer_anchoring(const Placement& placement, Size logical_window, int scale);

}  // namespace vantorel::shell::gtk
