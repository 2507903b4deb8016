#include "app/panel_placement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel::app {
namespace {

using Edge = shell::TrayAnchor::Edge;
constexpr std::array kEdges{Edge::Top, Edge::Bottom, Edge::Left, Edge::Right};

// Per edge, indexed by Edge.
using PerEdge = std::array<int, 4>;
int& at(PerEdge& values, Edge edge) { return values[static_cast<int>(edge)]; }
int at(const PerEdge& values, Edge edge) { return values[static_cast<int>(edge)]; }

shell::Placement place(const shell::TrayAnchor& anchor, shell::Size panel) {
  const shell::Monitor& monitor = anchor.monitor;
  const shell::Rect& whole = monitor.geometry;
  PerEdge bars = shell::known_bars(monitor);
  if (at(bars, anchor.edge) == 0) {
    const bool across = anchor.edge == Edge::Top || anchor.edge == Edge::Bottom;
    const int limit = (across ? whole.height : whole.width) / 4;
    const int assumed = static_cast<int>(std::lround(kAssumedBar * monitor.scale));
    at(bars, anchor.edge) = std::min(limit, std::max(assumed, anchor.reach));
  }
  const int left = whole.x + at(bars, Edge::Left);
  const int right = whole.x + whole.width - at(bars, Edge::Right);
  const int top = whole.y + at(bars, Edge::Top);
  const int bottom = whole.y + whole.height - at(bars, Edge::Bottom);
  // Along the bar, centred on the anchor; a panel larger than the free area keeps its top-left.
  auto along = [](int centre, int size, int from, int to) {
    return std::max(from, std::min(centre - size / 2, to - size));
  };

  const int anchor_x = static_cast<int>(std::floor(anchor.point.x));
  const int anchor_y = static_cast<int>(std::floor(anchor.point.y));
  int x = 0;
  int y = 0;
  switch (anchor.edge) {
    case Edge::Top:
    case Edge::Bottom:
      x = along(anchor_x, panel.width, left, right);
      y = anchor.edge == Edge::Top ? top : std::max(top, bottom - panel.height);
      break;
    case Edge::Left:
    case Edge::Right:
      y = along(anchor_y, panel.height, top, bottom);
      x = anchor.edge == Edge::Left ? left : std::max(left, right - panel.width);
      break;
  }
  return shell::Placement{
      .corner = {static_cast<double>(x), static_cast<double>(y)},
      .monitor = whole,
      .free_area = {left, top, right - left, bottom - top},
  };
}

}  // namespace

std::optional<shell::Placement> place_panel(const PanelSurroundings& surroundings) {
  const auto& [primary, monitors, anchor, panel] = surroundings;
  if (anchor) return place(*anchor, panel);
  const shell::Monitor* monitor = primary ? &*primary : (monitors.empty() ? nullptr : &monitors.front());
  if (!monitor) return std::nullopt;
  // No icon to go by: the top-right corner, or the right end of the bar the desktop reports.
  const PerEdge bars = shell::known_bars(*monitor);
  Edge edge = Edge::Top;
  for (Edge candidate : kEdges) {
    if (at(bars, candidate) > at(bars, edge)) edge = candidate;
  }
  const shell::Rect& whole = monitor->geometry;
  const double left_end = whole.x;
  const double right_end = whole.x + whole.width - 1;
  const double top_row = whole.y;
  const double bottom_row = whole.y + whole.height - 1;
  const shell::Point corner = edge == Edge::Bottom ? shell::Point{right_end, bottom_row}
                              : edge == Edge::Left ? shell::Point{left_end, top_row}
                                                   : shell::Point{right_end, top_row};
  return place(shell::TrayAnchor{corner, edge, 0, *monitor}, panel);
}

}  // namespace vantorel::app
