#pragma once

// Pixel work for the tray: recolouring template images, resampling, and the byte order the
// StatusNotifierItem protocol expects. Plain C++, no toolkit types.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// A template image's pixels on a dark bar and on a light one (bar_tint.h chooses).
inline constexpr Rgb kLightTint{0xF2, 0xF2, 0xF2};
inline constexpr Rgb kDarkTint{0x20, 0x20, 0x20};

// Empty text when the pixel buffer matches the size; otherwise what is wrong with it.
std::string image_problem(const Image& image);

// Every pixel in `colour`, each keeping its own alpha: how a template image is meant to be seen.
Image tint(const Image& image, Rgb colour);

// The image as a tray shows it: a template one tinted with `tint`, any other as it is.
Image as_shown(const Image& image, bool is_template, Rgb tint);

// Resampled to width x height by area averaging in premultiplied space (no dark fringes).
Image resample(const Image& image, int width, int height);

// Pixels as 32-bit ARGB words in network byte order: A, R, G, B bytes, not premultiplied.
std::vector<std::uint8_t> to_argb32_network(const Image& image);

}  // namespace vantorel::shell::gtk
