#include "app/tray_icons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/raster.h"

namespace vantorel::app {
namespace {

using raster::Capsule;
using raster::Colour;
using raster::in_rounded_rect;
using raster::length;
using raster::Vec;

// The hand in its own frame, y pointing down: a right hand seen from the palm side, the thumb
// spread to the left. It spans about 17.6 x 22 units.
constexpr double kHandWidth = 17.6;
constexpr double kHandHeight = 22.0;

constexpr double kRadian = std::numbers::pi / 180.0;

constexpr Capsule kFingers[] = {
    {{5.5, 11.0}, {5.5, 3.2}, 1.35},    // index
    {{8.9, 11.0}, {8.9, 1.35}, 1.35},   // middle
    {{12.3, 11.0}, {12.4, 2.4}, 1.35},  // ring
    {{15.4, 11.5}, {15.9, 5.4}, 1.25},  // little
    {{5.6, 17.6}, {1.5, 11.4}, 1.5},    // thumb
};

bool in_hand(Vec p) {
  if (in_rounded_rect(p, 3.9, 9.6, 17.4, 22.0, 4.6)) return true;
  for (const Capsule& finger : kFingers) {
    if (finger.covers(p)) return true;
  }
  return false;
}

// Places the hand on the image: its centre at (cx, cy), `height` pixels tall, turned by `degrees`
// (positive turns it clockwise on screen). The turn is worked out once, not for every sample.
class Placement {
 public:
  Placement(double cx, double cy, double height, double degrees)
      : cx_(cx),
        cy_(cy),
        scale_(kHandHeight / height),
        cos_(std::cos(-degrees * kRadian)),
        sin_(std::sin(-degrees * kRadian)) {}

  bool covers(Vec pixel) const {
    const double dx = pixel.x - cx_;
    const double dy = pixel.y - cy_;
    const double rx = dx * cos_ - dy * sin_;
    const double ry = dx * sin_ + dy * cos_;
    return in_hand({rx * scale_ + kHandWidth / 2, ry * scale_ + kHandHeight / 2});
  }

 private:
  double cx_;
  double cy_;
  double scale_;
  double cos_;
  double sin_;
};

// A stroked circular arc with round ends, angles in degrees measured clockwise from +x on screen.
class Arc {
 public:
  Arc(Vec centre, double radius, double from, double to, double width)
      : centre_(centre),
        radius_(radius),
        from_(from),
        to_(to),
        half_width_(width / 2),
        start_(point_at(from)),
        end_(point_at(to)) {}

  bool covers(Vec p) const {
    // Cheap first: the ring that holds the whole arc.
    if (std::abs(length(p - centre_) - radius_) > half_width_) return false;
    double angle = std::atan2(p.y - centre_.y, p.x - centre_.x) / kRadian;
    while (angle < from_) angle += 360;
    if (angle <= to_) return true;
    return std::min(length(p - start_), length(p - end_)) <= half_width_;
  }

 private:
  Vec point_at(double degrees) const {
    return {centre_.x + radius_ * std::cos(degrees * kRadian), centre_.y + radius_ * std::sin(degrees * kRadian)};
  }

  Vec centre_;
  double radius_;
  double from_;
  double to_;
  double half_width_;
  Vec start_;
  Vec end_;
};

// The black hands are monochrome: drawn in one ink, as template images are, a desktop may draw them
// in its bar's text colour.
enum class Ink { Monochrome, FullColour };

template <class Paint>
shell::Image render(const char* id, Ink ink, const Paint& paint) {
  return {kTrayIconSize, kTrayIconSize, raster::render_rgba(kTrayIconSize, kTrayIconSize, 8, paint),
          shell::Drawing{id, std::string(tray_icon_svg(id)), ink == Ink::Monochrome}};
}

constexpr double kCentre = kTrayIconSize / 2.0;

shell::Image draw_default() {
  // As large as the idle hand, so it still reads as a hand in a 16 pixel tray slot, at 60 % opacity.
  const Placement hand{kCentre, kCentre, 40.0, 0};
  return render("default", Ink::Monochrome, [&](Vec p) { return hand.covers(p) ? Colour{0, 0, 0, 0.6} : Colour{}; });
}

shell::Image draw_idle() {
  const Placement hand{kCentre, kCentre, 40.0, 0};
  return render("idle", Ink::Monochrome, [&](Vec p) { return hand.covers(p) ? Colour{0, 0, 0, 1} : Colour{}; });
}

shell::Image draw_working() {
  // Smaller than the idle hand and tilted, leaving room for the motion arcs around its palm.
  const Placement hand{kCentre, kCentre + 2, 30.0, 12.0};
  const Vec palm{kCentre, kCentre + 4};
  const Arc arcs[] = {
      {palm, 18.0, 203, 237, 2.4},  // left, inner
      {palm, 22.5, 206, 234, 2.4},  // left, outer
      {palm, 18.0, 303, 337, 2.4},  // right, inner
      {palm, 22.5, 306, 334, 2.4},  // right, outer
  };
  return render("working", Ink::Monochrome, [&](Vec p) {
    if (hand.covers(p)) return Colour{0, 0, 0, 1};
    for (const Arc& arc : arcs) {
      if (arc.covers(p)) return Colour{0, 0, 0, 1};
    }
    return Colour{};
  });
}

shell::Image draw_control() {
  const Colour red_orange{0xF2 / 255.0, 0x4F / 255.0, 0x1D / 255.0, 1};
  const Colour white{1, 1, 1, 1};
  const Placement hand{kCentre, kCentre, 30.0, 0};
  return render("control", Ink::FullColour, [&](Vec p) {
    if (!in_rounded_rect(p, 0, 0, kTrayIconSize, kTrayIconSize, 10.0)) return Colour{};
    return hand.covers(p) ? white : red_orange;
  });
}

}  // namespace

const shell::Image& tray_icon_default() {
  static const shell::Image image = draw_default();
  return image;
}

const shell::Image& tray_icon_idle() {
  static const shell::Image image = draw_idle();
  return image;
}

const shell::Image& tray_icon_working() {
  static const shell::Image image = draw_working();
  return image;
}

const shell::Image& tray_icon_control() {
  static const shell::Image image = draw_control();
  return image;
}

const std::vector<shell::Image>& tray_icon_images() {
  static const std::vector<shell::Image> images{tray_icon_default(), tray_icon_idle(), tray_icon_working(),
                                                tray_icon_control()};
  return images;
}

}  // namespace vantorel::app
