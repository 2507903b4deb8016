#include "shell/gtk/tray/tray_image.h"

#include <algorithm>
#include <cmath>

namespace vantorel::shell::gtk {

std::string image_problem(const Image& image) {
  if (image.width < 0 || image.height < 0) return "tray image has a negative size";
  const auto expected = static_cast<std::size_t>(image.width) * image.height * 4;
  if (image.rgba.size() != expected) {
    return "tray image of " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels needs " +
           std::to_string(expected) + " bytes, has " + std::to_string(image.rgba.size());
  }
  return {};
}

Image tint(const Image& image, Rgb colour) {
  Image out = image;
  for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    out.rgba[i] = colour.r;
    out.rgba[i + 1] = colour.g;
    out.rgba[i + 2] = colour.b;
  }
  return out;
}

Image as_shown(const Image& image, bool is_template, Rgb colour) { return is_template ? tint(image, colour) : image; }

namespace {

// How much of the source cell [cell, cell + 1) lies inside [from, to).
double overlap(int cell, double from, double to) {
  return std::max(0.0, std::min<double>(cell + 1, to) - std::max<double>(cell, from));
}

}  // namespace

Image resample(const Image& image, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;

  // Each target pixel covers this many source pixels across and down.
  const double span_x = static_cast<double>(image.width) / width;
  const double span_y = static_cast<double>(image.height) / height;
  for (int y = 0; y < height; ++y) {
    const double top = y * span_y;
    const double bottom = (y + 1) * span_y;
    for (int x = 0; x < width; ++x) {
      const double left = x * span_x;
      const double right = (x + 1) * span_x;
      double sum[4] = {0, 0, 0, 0};  // premultiplied colour, then alpha
      double area = 0;
      for (int row = static_cast<int>(top); row < std::min<int>(image.height, std::ceil(bottom)); ++row) {
        const double row_share = overlap(row, top, bottom);
        for (int column = static_cast<int>(left); column < std::min<int>(image.width, std::ceil(right)); ++column) {
          const double share = row_share * overlap(column, left, right);
          const auto* px = &image.rgba[(static_cast<std::size_t>(row) * image.width + column) * 4];
          const double alpha = px[3] * share;
          sum[0] += px[0] * alpha;
          sum[1] += px[1] * alpha;
          sum[2] += px[2] * alpha;
          sum[3] += alpha;
          area += share;
        }
      }
      auto* px = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      if (sum[3] <= 0 || area <= 0) continue;
      for (int channel = 0; channel < 3; ++channel) {
        px[channel] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[channel] / sum[3]), 0L, 255L));
      }
      px[3] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[3] / area), 0L, 255L));
    }
  }
  return out;
}

std::vector<std::uint8_t> to_argb32_network(const Image& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 3];
    out[i + 1] = image.rgba[i];
    out[i + 2] = image.rgba[i + 1];
    out[i + 3] = image.rgba[i + 2];
  }
  return out;
}

}  // namespace vantorel::shell::gtk
