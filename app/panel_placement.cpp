#include "app/panel_placement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel::app {
namespace {

using Edge = shell::Placement::Edge;
constexpr std::array kEdges{Edge::Top, Edge::Bottom, Edge::Left, Edge::Right};

// Per edge, indexed by Edge.
using PerEdge = std::array<int, 4>;
int& at(PerEdge& values, Edge edge) { return values[static_cast<int>(edge)]; }
int at(const PerEdge& values, Edge edge) { return values[static_cast<int>(edge)]; }

bool inside(shell::Point p, const shell::Rect& r) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// Thickness of the bars the work area leaves out; zero where it says nothing.
PerEdge known_bars(const shell::Monitor& m) {
  const shell::Rect& g = m.geometry;
  const shell::Rect& w = m.work_area;
  if (w.width <= 0 || w.height <= 0) return {};
  return {std::max(0, w.y - g.y), std::max(0, g.y + g.height - (w.y + w.height)), std::max(0, w.x - g.x),
          std::max(0, g.x + g.width - (w.x + w.width))};
}

// Distance from each edge's outermost pixel row or column.
PerEdge distances(shell::Point p, const shell::Rect& g) {
  const int x = static_cast<int>(std::floor(p.x));
  const int y = static_cast<int>(std::floor(p.y));
  return {y - g.y, g.y + g.height - 1 - y, x - g.x, g.x + g.width - 1 - x};
}

int reach(const shell::Monitor& m) { return static_cast<int>(std::lround(kBarReach * m.scale)); }

const shell::Monitor* monitor_of(shell::Point p, const PanelSurroundings& s) {
  for (const auto& monitor : s.monitors) {
    if (inside(p, monitor.geometry)) return &monitor;
  }
  if (s.primary && inside(p, s.primary->geometry)) return &*s.primary;
  return nullptr;
}

struct Anchor {
  shell::Point point;
  int far = 0;  // how far from the edge the icon reaches: a bar is at least this thick
  Edge edge = Edge::Top;
  const shell::Monitor* monitor = nullptr;
};

std::optional<Anchor> credible(shell::Point p, const PanelSurroundings& s) {
  const shell::Monitor* monitor = monitor_of(p, s);
  if (!monitor) return std::nullopt;
  auto edge = bar_edge_of(p, *monitor);
  if (!edge) return std::nullopt;
  const int d = at(distances(p, monitor->geometry), *edge);
  // A click point lies somewhere inside the bar, most likely across its middle.
  return Anchor{p, 2 * d + 1, *edge, monitor};
}

shell::Placement place(const Anchor& anchor, shell::Size panel) {
  const shell::Monitor& m = *anchor.monitor;
  const shell::Rect& g = m.geometry;
  PerEdge bars = known_bars(m);
  if (at(bars, anchor.edge) == 0) {
    const bool across = anchor.edge == Edge::Top || anchor.edge == Edge::Bottom;
    const int limit = (across ? g.height : g.width) / 4;
    const int assumed = static_cast<int>(std::lround(kAssumedBar * m.scale));
    at(bars, anchor.edge) = std::min(limit, std::max(assumed, anchor.far));
  }
  const int left = g.x + at(bars, Edge::Left);
  const int right = g.x + g.width - at(bars, Edge::Right);
  const int top = g.y + at(bars, Edge::Top);
  const int bottom = g.y + g.height - at(bars, Edge::Bottom);
  // Along the bar, centred on the anchor; a panel larger than the free area keeps its top-left.
  auto along = [](int centre, int size, int from, int to) { return std::max(from, std::min(centre - size / 2, to - size)); };

  const int px = static_cast<int>(std::floor(anchor.point.x));
  const int py = static_cast<int>(std::floor(anchor.point.y));
  int x = 0;
  int y = 0;
  switch (anchor.edge) {
    case Edge::Top:
    case Edge::Bottom:
      x = along(px, panel.width, left, right);
      y = anchor.edge == Edge::Top ? top : std::max(top, bottom - panel.height);
      break;
    case Edge::Left:
    case Edge::Right:
      y = along(py, panel.height, top, bottom);
      x = anchor.edge == Edge::Left ? left : std::max(left, right - panel.width);
      break;
  }
  shell::Placement placement;
  placement.corner = {static_cast<double>(x), static_cast<double>(y)};
  placement.edge = anchor.edge;
  placement.right = px >= g.x + g.width / 2;
  placement.bottom = py >= g.y + g.height / 2;
  placement.monitor = g;
  return placement;
}

}  // namespace

std::optional<Edge> bar_edge_of(shell::Point p, const shell::Monitor& monitor) {
  const shell::Rect& g = monitor.geometry;
  if (!inside(p, g)) return std::nullopt;
  const PerEdge bars = known_bars(monitor);
  const PerEdge d = distances(p, g);
  const int r = reach(monitor);
  const bool any_known = std::any_of(bars.begin(), bars.end(), [](int b) { return b > 0; });

  std::optional<Edge> best;
  for (Edge edge : kEdges) {
    const int bar = at(bars, edge);
    // With bars known, the icon lies in one of them (allowing a little for a click at its rim).
    const int limit = any_known ? (bar > 0 ? bar + r / 4 : -1) : r;
    if (at(d, edge) <= limit && (!best || at(d, edge) < at(d, *best))) best = edge;
  }
  if (!best) return std::nullopt;
  for (Edge edge : kEdges) {
    if (at(d, edge) != 0 || at(bars, edge) > 0) continue;
    for (Edge other : kEdges) {
      if (other != edge && at(d, other) <= std::max(r, at(bars, other) + r / 4)) return std::nullopt;
    }
  }
  // With no bar known, a point within reach of both the top and the left edge is what a host that
  // cannot know screen coordinates sends: its click relative to its own icon.
  if (!any_known && at(d, Edge::Top) <= r && at(d, Edge::Left) <= r) return std::nullopt;
  return best;
}

std::optional<shell::Placement> place_panel(const PanelSurroundings& s) {
  if (s.pointer) {
    if (auto anchor = credible(*s.pointer, s)) return place(*anchor, s.panel);
  }
  if (s.icon) {
    const shell::Rect& r = *s.icon;
    const shell::Point centre{r.x + r.width / 2.0, r.y + r.height / 2.0};
    if (auto anchor = credible(centre, s)) {
      // A rectangle tells how far the icon reaches into the bar.
      if (r.width > 0 && r.height > 0) {
        const PerEdge d = distances({static_cast<double>(r.x), static_cast<double>(r.y)}, anchor->monitor->geometry);
        const PerEdge d_end = distances({static_cast<double>(r.x + r.width - 1), static_cast<double>(r.y + r.height - 1)},
                                        anchor->monitor->geometry);
        anchor->far = std::max(at(d, anchor->edge), at(d_end, anchor->edge)) + 1;
      }
      return place(*anchor, s.panel);
    }
  }
  const shell::Monitor* monitor = s.primary ? &*s.primary : (s.monitors.empty() ? nullptr : &s.monitors.front());
  if (!monitor) return std::nullopt;
  // No icon to go by: the top-right corner, or the right end of the bar the desktop reports.
  const PerEdge bars = known_bars(*monitor);
  Edge edge = Edge::Top;
  for (Edge candidate : kEdges) {
    if (at(bars, candidate) > at(bars, edge)) edge = candidate;
  }
  const shell::Rect& g = monitor->geometry;
  const double right_end = g.x + g.width - 1;
  const shell::Point corner = edge == Edge::Bottom ? shell::Point{right_end, static_cast<double>(g.y + g.height - 1)}
                              : edge == Edge::Left  ? shell::Point{static_cast<double>(g.x), static_cast<double>(g.y)}
                                                    : shell::Point{right_end, static_cast<double>(g.y)};
  return place(Anchor{corner, 0, edge, monitor}, s.panel);
}

}  // namespace vantorel::app
