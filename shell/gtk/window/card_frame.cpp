#include "shell/gtk/window/card_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantorel::shell::gtk {

namespace {

// The two shadows the card casts, as a box-shadow would have them: offset downwards, blur radius
// (twice the Gaussian's sigma) and darkness, in logical pixels.
struct ShadowLayer {
  double dy;
  double blur;
  double alpha;
};
constexpr ShadowLayer kLayers[] = {{4, 12, 0.4}, {1, 3, 0.5}};

constexpr const char* kShadowKey = "shell-card-shadow";

void round_rectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  const double r = std::min({radius, width / 2, height / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One pass of a box `2 * radius + 1` wide along `count` values `step` apart.
void box_pass(float* values, int count, int step, int radius, std::vector<float>& scratch) {
  scratch.resize(count);
  for (int i = 0; i < count; ++i) scratch[i] = values[i * step];
  const float width = static_cast<float>(2 * radius + 1);
  float sum = 0;
  for (int i = 0; i < std::min(radius, count); ++i) sum += scratch[i];
  for (int i = 0; i < count; ++i) {
    if (i + radius < count) sum += scratch[i + radius];
    if (i - radius - 1 >= 0) sum -= scratch[i - radius - 1];
    values[i * step] = sum / width;
  }
}

// The shadow surface of the window's current size and scale, made again when either changes.
struct CachedShadow {
  FramedCard card;
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  int scale = 0;
  ~CachedShadow() {
    if (surface) cairo_surface_destroy(surface);
  }
};

gboolean draw_shadow(GtkWidget* window, cairo_t* cr, gpointer data) {
  auto& cached = *static_cast<CachedShadow*>(data);
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  const int scale = gtk_widget_get_scale_factor(window);
  if (!cached.surface || cached.width != width || cached.height != height || cached.scale != scale) {
    if (cached.surface) cairo_surface_destroy(cached.surface);
    cached.surface = CardFrame::shadow(width, height, cached.card, scale);
    cached.width = width;
    cached.height = height;
    cached.scale = scale;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, cached.surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

// The view draws within the card's rounded shape. Each handler of a draw gets the context as it
// came, so the view's own drawing is called from here, inside the clip.
gboolean clip_view(GtkWidget* view, cairo_t* cr, gpointer data) {
  const auto& card = static_cast<CachedShadow*>(data)->card;
  round_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), card.radius);
  cairo_clip(cr);
  GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
  return TRUE;
}

}  // namespace

void CardFrame::blur(float* plane, int width, int height, double sigma) {
  if (sigma <= 0 || width <= 0 || height <= 0) return;
  // Three boxes of width w have the variance of a Gaussian of sigma when w² = 4 sigma² + 1.
  int box = static_cast<int>(std::floor(std::sqrt(4 * sigma * sigma + 1)));
  if (box % 2 == 0) --box;
  const int radius = std::max(0, box / 2);
  if (radius == 0) return;
  std::vector<float> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) box_pass(plane + y * width, width, 1, radius, scratch);
    for (int x = 0; x < width; ++x) box_pass(plane + x, height, width, radius, scratch);
  }
}

cairo_surface_t* CardFrame::shadow(int width, int height, const FramedCard& card, int scale) {
  const int w = width * scale;
  const int h = height * scale;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const double card_width = width - 2 * card.side;
  const double card_height = height - card.top - card.bottom;
  if (w <= 0 || h <= 0 || card_width <= 0 || card_height <= 0) return out;

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  const int stride = cairo_image_surface_get_stride(mask);
  std::vector<float> plane(static_cast<std::size_t>(w) * h);
  cairo_t* into = cairo_create(out);
  for (const ShadowLayer& layer : kLayers) {
    // The card's shape, moved down, as coverage from 0 to 1...
    cairo_t* shape = cairo_create(mask);
    cairo_set_operator(shape, CAIRO_OPERATOR_CLEAR);
    cairo_paint(shape);
    cairo_set_operator(shape, CAIRO_OPERATOR_OVER);
    cairo_scale(shape, scale, scale);
    round_rectangle(shape, card.side, card.top + layer.dy, card_width, card_height, card.radius);
    cairo_fill(shape);
    cairo_destroy(shape);
    cairo_surface_flush(mask);
    unsigned char* bytes = cairo_image_surface_get_data(mask);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) plane[y * w + x] = bytes[y * stride + x] / 255.0f;
    }
    // ... blurred, and laid over the others in black of the layer's darkness.
    blur(plane.data(), w, h, layer.blur / 2 * scale);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        bytes[y * stride + x] = static_cast<unsigned char>(std::lround(std::clamp(plane[y * w + x], 0.0f, 1.0f) * 255));
      }
    }
    cairo_surface_mark_dirty(mask);
    cairo_set_source_rgba(into, 0, 0, 0, layer.alpha);
    cairo_mask_surface(into, mask, 0, 0);
  }
  cairo_surface_destroy(mask);
  // A shadow is cast around the card, never under it.
  cairo_scale(into, scale, scale);
  cairo_set_operator(into, CAIRO_OPERATOR_CLEAR);
  round_rectangle(into, card.side, card.top, card_width, card_height, card.radius);
  cairo_fill(into);
  cairo_destroy(into);
  cairo_surface_flush(out);
  return out;
}

void CardFrame::install(GtkWindow* window, GtkWidget* view, const FramedCard& card) {
  gtk_widget_set_margin_top(view, card.top);
  gtk_widget_set_margin_bottom(view, card.bottom);
  gtk_widget_set_margin_start(view, card.side);
  gtk_widget_set_margin_end(view, card.side);
  auto* cached = new CachedShadow{.card = card};
  g_object_set_data_full(G_OBJECT(window), kShadowKey, cached,
                         [](gpointer data) { delete static_cast<CachedShadow*>(data); });
  g_signal_connect(window, "draw", G_CALLBACK(draw_shadow), cached);
  g_signal_connect(view, "draw", G_CALLBACK(clip_view), cached);
  gtk_container_add(GTK_CONTAINER(window), view);
}

}  // namespace vantorel::shell::gtk
