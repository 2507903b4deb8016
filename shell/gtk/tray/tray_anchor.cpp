#include "shell/gtk/tray/tray_anchor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel::shell::gtk {
namespace {

using Edge = TrayAnchor::Edge;
constexpr std::array kEdges{Edge::Top, Edge::Bottom, Edge::Left, Edge::Right};

// Per edge, indexed by Edge.
using PerEdge = std::array<int, 4>;
int at(const PerEdge& values, Edge edge) { return values[static_cast<int>(edge)]; }

bool inside(Point point, const Rect& rect) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// Distance from each edge's outermost pixel row or column.
PerEdge distances(Point point, const Rect& whole) {
  const int x = static_cast<int>(std::floor(point.x));
  const int y = static_cast<int>(std::floor(point.y));
  return {y - whole.y, whole.y + whole.height - 1 - y, x - whole.x, whole.x + whole.width - 1 - x};
}

int reach_on(const Monitor& monitor) { return static_cast<int>(std::lround(kBarReach * monitor.scale)); }

const Monitor* monitor_of(Point point, const ClickReport& report) {
  for (const auto& monitor : report.monitors) {
    if (inside(point, monitor.geometry)) return &monitor;
  }
  if (report.primary && inside(point, report.primary->geometry)) return &*report.primary;
  return nullptr;
}

// The bar's edge of the monitor the point lies on, when the point can be a tray icon's: in or near a
// bar the work area reveals or, without one, within reach of an edge. A point exactly on a border
// where no bar is known, near another edge too, is a host's stand-in, not a click; so is, without
// any bar known, a point in the top-left corner.
std::optional<Edge> bar_edge_of(Point point, const Monitor& monitor) {
  const Rect& whole = monitor.geometry;
  if (!inside(point, whole)) return std::nullopt;
  const PerEdge bars = known_bars(monitor);
  const PerEdge distance = distances(point, whole);
  const int reach = reach_on(monitor);
  const bool any_known = std::any_of(bars.begin(), bars.end(), [](int bar) { return bar > 0; });

  std::optional<Edge> best;
  for (Edge edge : kEdges) {
    const int bar = at(bars, edge);
    // With bars known, the icon lies in one of them (allowing a little for a click at its rim).
    const int limit = any_known ? (bar > 0 ? bar + reach / 4 : -1) : reach;
    if (at(distance, edge) <= limit && (!best || at(distance, edge) < at(distance, *best))) best = edge;
  }
  if (!best) return std::nullopt;
  for (Edge edge : kEdges) {
    if (at(distance, edge) != 0 || at(bars, edge) > 0) continue;
    for (Edge other : kEdges) {
      if (other != edge && at(distance, other) <= std::max(reach, at(bars, other) + reach / 4)) return std::nullopt;
    }
  }
  // With no bar known, a point within reach of both the top and the left edge is what a host that
  // cannot know screen coordinates sends: its click relative to its own icon.
  if (!any_known && at(distance, Edge::Top) <= reach && at(distance, Edge::Left) <= reach) return std::nullopt;
  return best;
}

std::optional<TrayAnchor> credible(Point point, const ClickReport& report) {
  const Monitor* monitor = monitor_of(point, report);
  if (!monitor) return std::nullopt;
  auto edge = bar_edge_of(point, *monitor);
  if (!edge) return std::nullopt;
  const int distance = at(distances(point, monitor->geometry), *edge);
  // A click point lies somewhere inside the bar, most likely across its middle.
  return TrayAnchor{point, *edge, 2 * distance + 1, *monitor};
}

}  // namespace

std::optional<TrayAnchor> judge_anchor(const ClickReport& report) {
  if (report.pointer) {
    if (auto anchor = credible(*report.pointer, report)) return anchor;
  }
  const Rect& icon = report.icon;
  const Point centre{icon.x + icon.width / 2.0, icon.y + icon.height / 2.0};
  auto anchor = credible(centre, report);
  // A rectangle tells how far the icon reaches into the bar.
  if (anchor && icon.width > 0 && icon.height > 0) {
    const Rect& whole = anchor->monitor.geometry;
    const PerEdge near = distances({static_cast<double>(icon.x), static_cast<double>(icon.y)}, whole);
    const PerEdge far =
        distances({static_cast<double>(icon.x + icon.width - 1), static_cast<double>(icon.y + icon.height - 1)}, whole);
    anchor->reach = std::max(at(near, anchor->edge), at(far, anchor->edge)) + 1;
  }
  return anchor;
}

}  // namespace vantorel::shell::gtk
