#include "shell/gtk/window/layer_anchoring.h"

#include <algorithm>

namespace vantorel::shell::gtk {
namespace {

// One axis: where the window starts (physical) and how long it is (logical), the monitor's and
// the free area's extent along it (physical).
struct Axis {
  int start;
  int length;
  int monitor_start;
  int monitor_length;
  int free_start;
  int free_length;
};

struct Anchored {
  bool far = false;
  int margin = 0;
};

Anchored anchor_along(const Axis& axis, int scale) {
  const int monitor_end = axis.monitor_start + axis.monitor_length;
  const int free_end = axis.free_start + axis.free_length;
  const int extent = axis.length * scale;
  // At (or past) a side of the free area with a bar beyond it: beside that bar.
  if (axis.free_start > axis.monitor_start && axis.start <= axis.free_start) return {false, 0};
  if (free_end < monitor_end && axis.start + extent >= free_end) return {true, 0};
  const bool far = axis.start + extent / 2 >= axis.monitor_start + axis.monitor_length / 2;
  const int margin = far ? (monitor_end - axis.start) / scale - axis.length : (axis.start - axis.monitor_start) / scale;
  return {far, std::max(0, margin)};
}

}  // namespace

LayerAnchoring layer_anchoring(const Placement& placement, Size logical_window, int scale) {
  const Rect& monitor = placement.monitor;
  const Rect& free = placement.free_area;
  const Anchored across = anchor_along(
      {static_cast<int>(placement.corner.x), logical_window.width, monitor.x, monitor.width, free.x, free.width},
      scale);
  const Anchored down = anchor_along(
      {static_cast<int>(placement.corner.y), logical_window.height, monitor.y, monitor.height, free.y, free.height},
      scale);
  LayerAnchoring anchoring;
  anchoring.right = across.far;
  anchoring.bottom = down.far;
  (across.far ? anchoring.margin_right : anchoring.margin_left) = across.margin;
  (down.far ? anchoring.margin_bottom : anchoring.margin_top) = down.margin;
  return anchoring;
}

}  // namespace vantorel::shell::gtk
