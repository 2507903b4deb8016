#include "shell/gtk/window/matte/matted_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/window/matte/drawn_shape.h"
#include "shell/gtk/window/matte/matte_bands_script.h"
#include "shell/gtk/window/matte/store_tap.h"
#include "shell/gtk/window/x11_bounding_shape.h"

namespace vantorel::shell::gtk {

namespace {

// The page's own body keeps its place and size, which the page may read, but draws nothing: each
// band of the window is drawn by a copy of it in a box of the band's size that clips it, so that
// what changes in one band is redrawn only there. (A change anywhere else, even out of sight, would
// widen the box the engine redraws; so the body is hidden, not skipped with content-visibility,
// whose skipped subtree redraws its whole box on any change within.) The band boxes over white
// have white backgrounds; the root is black. Each copy sits so that its band's rows show in its box
// (`--matte-shift`). Solid fills only: a gradient costs a shader lookup per pixel.
constexpr const char* kStyle =
    "html { position: relative !important; height: 100% !important; margin: 0 !important;"
    " padding: 0 !important; border: 0 !important; overflow: hidden !important; background: #000 !important; }"
    "body { position: absolute !important; top: 0 !important; left: 0 !important; width: 100% !important;"
    " height: 50vh !important; margin: 0 !important; background: transparent !important;"
    " overflow: hidden !important; }"
    "html > body { visibility: hidden !important; }"
    "matte-band { display: block !important; position: absolute !important; left: 0 !important;"
    " width: 100% !important; overflow: hidden !important; }"
    "matte-band > body { left: 0 !important; top: var(--matte-shift) !important; }";

// The band copies are made by a script of the view's own, out of the page's reach.
constexpr const char* kBandsWorld = "shell-matte";

// What a matted view keeps between its draws: its window, and the shape that its drawing covers,
// to which the window is cut where no compositor blends it with what lies beneath.
struct Matte {
  Matte(GtkWidget* of, ContentDrawing how) : window(of), drawing(how) {}
  GtkWidget* window;
  // Unless matted, the view covers the window as it is. Drawn plainly, it is drawn through here
  // only to cut the window where no compositor blends it; tapped, from the tap's pixels.
  ContentDrawing drawing;
  std::unique_ptr<StoreTap> tap;
  DrawnShape shape;
  bool cut = false;
};

void apply_shape(Matte& matte) {
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(matte.window));
  if (composited && !matte.cut) return;
  set_x11_bounding_shape(matte.window, composited ? nullptr : matte.shape.region());
  matte.cut = !composited;
}

constexpr const char* kMatteKey = "shell-matte";
// The view whose window (its own or the one it draws in) is marked with it.
constexpr const char* kViewKey = "shell-matted-view";

// Past this many rectangles their bounding box is drawn instead: each costs two draws of the view.
constexpr int kMostParts = 8;

// The shape is kept only while it is needed: once the compositor has gone, a full redraw brings it
// up to date.
void on_composited_changed(GdkScreen*, gpointer view) {
  apply_shape(*static_cast<Matte*>(g_object_get_data(G_OBJECT(view), kMatteKey)));
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// What changes in the view is redrawn where it shows in the window. Most of the view lies outside
// the window, where a change would otherwise be clipped away unseen.
void on_view_invalidated(GdkWindow* window, cairo_region_t* region) {
  auto* view = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kViewKey));
  if (!view) return;
  GtkAllocation layout;
  gtk_widget_get_allocation(gtk_widget_get_parent(view), &layout);
  cairo_region_t* rows = MattedView::window_rows(region, layout.width, layout.height);
  const cairo_rectangle_int_t nothing{0, 0, 0, 0};
  cairo_region_intersect_rectangle(region, &nothing);
  cairo_region_union(region, rows);
  cairo_region_destroy(rows);
}

void on_view_realized(GtkWidget* view, gpointer) {
  GdkWindow* window = gtk_widget_get_window(view);
  g_object_set_data(G_OBJECT(window), kViewKey, view);
  gdk_window_set_invalidate_handler(window, on_view_invalidated);
}

// A window realized anew has a new X window, cut before it is first shown; some window managers
// reset the shape on map.
void on_window_shown(GtkWidget*, gpointer view) {
  auto& matte = *static_cast<Matte*>(g_object_get_data(G_OBJECT(view), kMatteKey));
  matte.cut = true;
  apply_shape(matte);
}

// A surface for `rect` of the view, device pixels at the view's scale, filled from the view's own
// drawing of that rectangle.
cairo_surface_t* draw_part(GtkWidget* view, const GdkRectangle& rect, int scale) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width * scale, rect.height * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -rect.x, -rect.y);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

// Calls `piece(top, bottom)` for each run of the rows [`top`, `bottom`) within one band, in order.
template <typename Piece>
void each_band_piece(int top, int bottom, Piece piece) {
  while (top < bottom) {
    const int end = std::min(bottom, (top / MattedView::kBand + 1) * MattedView::kBand);
    piece(top, end);
    top = end;
  }
}

// Puts the part `shown` of `pixels`, the window's own from `origin` on, into the window, and cuts
// the window to what is drawn where no compositor blends it with what lies beneath.
void show_pixels(cairo_t* cr, cairo_surface_t* pixels, const GdkPoint& origin, const GdkRectangle& shown, Matte& matte,
                 int scale) {
  if (!gdk_screen_is_composited(gtk_widget_get_screen(matte.window))) {
    const int stride = cairo_image_surface_get_stride(pixels);
    const unsigned char* first = cairo_image_surface_get_data(pixels) +
                                 static_cast<std::ptrdiff_t>((shown.y - origin.y) * scale) * stride +
                                 (shown.x - origin.x) * scale * 4;
    matte.shape.update(shown.x, shown.y, shown.width, shown.height, first, stride, scale);
    apply_shape(matte);
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, pixels, origin.x, origin.y);
  cairo_rectangle(cr, shown.x, shown.y, shown.width, shown.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Draws `shown`, a rectangle of the window within one band, from the view's drawings of it over
// black and over white.
void draw_matted(GtkWidget* view, cairo_t* cr, const GdkRectangle& shown, Matte& matte) {
  const int band = shown.y / MattedView::kBand;
  const GdkRectangle over_black_at{shown.x, shown.y + band * MattedView::kBand, shown.width, shown.height};
  const GdkRectangle over_white_at{shown.x, over_black_at.y + MattedView::kBand, shown.width, shown.height};

  const int scale = gtk_widget_get_scale_factor(view);
  cairo_surface_t* over_black = draw_part(view, over_black_at, scale);
  cairo_surface_t* over_white = draw_part(view, over_white_at, scale);
  const int rows = cairo_image_surface_get_height(over_black);
  const int width = cairo_image_surface_get_width(over_black);
  const int stride = cairo_image_surface_get_stride(over_black);
  unsigned char* black = cairo_image_surface_get_data(over_black);
  const unsigned char* white = cairo_image_surface_get_data(over_white);
  for (int row = 0; row < rows; ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(black + row * stride);
    MattedView::combine(line, reinterpret_cast<const std::uint32_t*>(white + row * stride), line, width);
  }
  cairo_surface_mark_dirty(over_black);
  show_pixels(cr, over_black, GdkPoint{shown.x, shown.y}, shown, matte, scale);
  cairo_surface_destroy(over_black);
  cairo_surface_destroy(over_white);
}

// Draws `shown`, a rectangle of the window, from the page's pixels that the tap took out of the
// engine's store. Where it has none (before the page's first update, or beyond pixels of an older
// size or scale until the engine's next full update) the window is clear.
void draw_tapped(cairo_t* cr, const GdkRectangle& shown, Matte& matte, int scale) {
  cairo_surface_t* pixels = matte.tap->pixels();
  GdkRectangle kept{0, 0, 0, 0};
  if (pixels != nullptr) {
    double scale_x = 0;
    double scale_y = 0;
    cairo_surface_get_device_scale(pixels, &scale_x, &scale_y);
    if (scale_x == scale && scale_y == scale) {
      kept.width = cairo_image_surface_get_width(pixels) / scale;
      kept.height = cairo_image_surface_get_height(pixels) / scale;
    }
  }
  GdkRectangle inside;
  const bool any = gdk_rectangle_intersect(&shown, &kept, &inside);
  if (!any || inside.width != shown.width || inside.height != shown.height) {
    cairo_surface_t* clear = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, shown.width * scale, shown.height * scale);
    cairo_surface_set_device_scale(clear, scale, scale);
    show_pixels(cr, clear, GdkPoint{shown.x, shown.y}, shown, matte, scale);
    cairo_surface_destroy(clear);
  }
  if (any) show_pixels(cr, pixels, GdkPoint{0, 0}, inside, matte, scale);
}

// A tapped view is not drawn from the engine's store, but the engine still paints a pixel of it:
// its painting asks the page for a full update after a resize, as the tap then needs.
void let_engine_paint(GtkWidget* view) {
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(pixel);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_clip(cr);
  GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
  cairo_destroy(cr);
  cairo_surface_destroy(pixel);
}

// Draws `shown`, a rectangle of the window, from the view's own drawing of it: the view drawn
// plainly on a screen that is not composited.
void draw_shaped(GtkWidget* view, cairo_t* cr, const GdkRectangle& shown, Matte& matte) {
  const int scale = gtk_widget_get_scale_factor(view);
  cairo_surface_t* part = draw_part(view, shown, scale);
  show_pixels(cr, part, GdkPoint{shown.x, shown.y}, shown, matte, scale);
  cairo_surface_destroy(part);
}

gboolean on_draw(GtkWidget* view, cairo_t* cr, gpointer data) {
  auto& matte = *static_cast<Matte*>(data);
  // Composited, a plain view draws itself.
  if (matte.drawing == ContentDrawing::Plain && gdk_screen_is_composited(gtk_widget_get_screen(matte.window))) {
    return FALSE;
  }
  if (matte.drawing == ContentDrawing::Tapped) let_engine_paint(view);
  GtkAllocation layout;
  gtk_widget_get_allocation(gtk_widget_get_parent(view), &layout);
  const int scale = gtk_widget_get_scale_factor(view);
  cairo_region_t* parts = MattedView::parts_to_draw(cr, layout.width, layout.height);
  for (int i = 0; i < cairo_region_num_rectangles(parts); ++i) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(parts, i, &part);
    const GdkRectangle shown{part.x, part.y, part.width, part.height};
    if (matte.drawing == ContentDrawing::Plain) {
      draw_shaped(view, cr, shown, matte);
      continue;
    }
    if (matte.drawing == ContentDrawing::Tapped) {
      draw_tapped(cr, shown, matte, scale);
      continue;
    }
    // A part may run over several bands; each is drawn from its own copies.
    each_band_piece(part.y, part.y + part.height, [&](int top, int bottom) {
      draw_matted(view, cr, GdkRectangle{part.x, top, part.width, bottom - top}, matte);
    });
  }
  cairo_region_destroy(parts);
  // The view's own drawing would put the bands on screen.
  return TRUE;
}

// The view is as wide as the layout and has two bands for each band of the layout's height. The
// layout has just given it the size it asked for; a new size is given at once as well as asked for,
// since not every windowing path allocates again when a child's request changes within an allocation.
void on_layout_allocated(GtkWidget*, GtkAllocation* allocation, gpointer view) {
  GtkWidget* widget = GTK_WIDGET(view);
  const bool matted =
      static_cast<Matte*>(g_object_get_data(G_OBJECT(view), kMatteKey))->drawing == ContentDrawing::Matted;
  const int bands = (allocation->height + MattedView::kBand - 1) / MattedView::kBand;
  GtkAllocation wanted{0, 0, allocation->width, matted ? 2 * bands * MattedView::kBand : allocation->height};
  GtkAllocation current;
  gtk_widget_get_allocation(widget, &current);
  if (current.width == wanted.width && current.height == wanted.height) return;
  gtk_widget_set_size_request(widget, wanted.width, wanted.height);
  gtk_widget_size_allocate(widget, &wanted);
}

}  // namespace

cairo_region_t* MattedView::window_rows(const cairo_region_t* changed, int width, int height) {
  const GdkRectangle window{0, 0, width, height};
  cairo_region_t* rows = cairo_region_create();
  for (int i = 0; i < cairo_region_num_rectangles(changed); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(changed, i, &r);
    // Row `top` of the view lies in its band `top / kBand`: the even ones over black, the odd ones
    // over white, band n of the window in the view's bands 2n and 2n + 1. Each piece is kept as the
    // window's rows [top, end) it shows.
    struct Piece {
      int top;
      int end;
    };
    std::vector<std::pair<int, Piece>> pieces;
    each_band_piece(std::max(0, r.y), r.y + r.height, [&](int top, int end) {
      const int view_band = top / kBand;
      const int shift = (view_band - view_band / 2) * kBand;
      pieces.emplace_back(view_band, Piece{top - shift, end - shift});
    });
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      auto [view_band, piece] = pieces[k];
      // The engine redraws the box around a change's two drawings, over black and a band lower over
      // white. Where the box holds both of some rows, those rows are what changed; the rest of the
      // box, between the two, did not.
      if (view_band % 2 == 0 && k + 1 < pieces.size()) {
        const Piece twin = pieces[k + 1].second;
        const Piece both{std::max(piece.top, twin.top), std::min(piece.end, twin.end)};
        if (both.top < both.end) {
          piece = both;
          ++k;
        }
      }
      GdkRectangle part{r.x, piece.top, r.width, piece.end - piece.top};
      if (gdk_rectangle_intersect(&part, &window, &part)) cairo_region_union_rectangle(rows, &part);
    }
  }
  return rows;
}

cairo_region_t* MattedView::parts_to_draw(cairo_t* cr, int width, int height) {
  const GdkRectangle window{0, 0, width, height};
  cairo_region_t* parts = cairo_region_create();
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  if (list->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      const int x = static_cast<int>(std::floor(r.x));
      const int y = static_cast<int>(std::floor(r.y));
      GdkRectangle part{x, y, static_cast<int>(std::ceil(r.x + r.width)) - x,
                        static_cast<int>(std::ceil(r.y + r.height)) - y};
      if (gdk_rectangle_intersect(&part, &window, &part)) cairo_region_union_rectangle(parts, &part);
    }
  } else {
    // A clip that is not a list of rectangles: its bounding box.
    GdkRectangle shown;
    if (gdk_cairo_get_clip_rectangle(cr, &shown) && gdk_rectangle_intersect(&shown, &window, &shown)) {
      cairo_region_union_rectangle(parts, &shown);
    }
  }
  cairo_rectangle_list_destroy(list);
  if (cairo_region_num_rectangles(parts) > kMostParts) {
    cairo_rectangle_int_t box;
    cairo_region_get_extents(parts, &box);
    cairo_region_destroy(parts);
    parts = cairo_region_create_rectangle(&box);
  }
  return parts;
}

void MattedView::combine(const std::uint32_t* over_black, const std::uint32_t* over_white, std::uint32_t* out,
                         int width) {
  for (int i = 0; i < width; ++i) {
    const std::uint32_t black = over_black[i];
    const std::uint32_t white = over_white[i];
    // Most of a window is clear, and most of the rest opaque: where an engine redraws the whole
    // window on each change, these two decide most pixels.
    if (black == 0xFF000000 && white == 0xFFFFFFFF) {
      out[i] = 0;
      continue;
    }
    if (black == white) {
      out[i] = (black >> 24) == 0xFF ? black : 0;
      continue;
    }
    if ((black >> 24) != 0xFF || (white >> 24) != 0xFF) {
      out[i] = 0;
      continue;
    }
    // Over black a pixel is its premultiplied colour; over white that plus what white shows through.
    int alpha = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int through = static_cast<int>((white >> shift) & 0xFF) - static_cast<int>((black >> shift) & 0xFF);
      alpha = std::max(alpha, 255 - through);
    }
    alpha = std::clamp(alpha, 0, 255);
    std::uint32_t pixel = static_cast<std::uint32_t>(alpha) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
      const auto colour = std::min<std::uint32_t>((black >> shift) & 0xFF, static_cast<std::uint32_t>(alpha));
      pixel |= colour << shift;
    }
    out[i] = pixel;
  }
}

GtkWidget* MattedView::install(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* manager,
                               ContentDrawing drawing) {
  const bool matted = drawing == ContentDrawing::Matted;
  if (matted) add_bands(manager);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_app_paintable(layout, TRUE);
  gtk_layout_put(GTK_LAYOUT(layout), GTK_WIDGET(view), 0, 0);
  g_signal_connect(layout, "size-allocate", G_CALLBACK(on_layout_allocated), view);
  auto* matte = new Matte(GTK_WIDGET(window), drawing);
  if (drawing == ContentDrawing::Tapped) matte->tap = std::make_unique<StoreTap>(GTK_WIDGET(view));
  g_object_set_data_full(G_OBJECT(view), kMatteKey, matte, [](gpointer data) { delete static_cast<Matte*>(data); });
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), matte);
  if (matted) g_signal_connect(view, "realize", G_CALLBACK(on_view_realized), nullptr);
  g_signal_connect_object(gtk_widget_get_screen(GTK_WIDGET(window)), "composited-changed",
                          G_CALLBACK(on_composited_changed), view, static_cast<GConnectFlags>(0));
  for (const char* signal : {"realize", "map"}) {
    g_signal_connect_object(window, signal, G_CALLBACK(on_window_shown), view, G_CONNECT_AFTER);
  }
  gtk_container_add(GTK_CONTAINER(window), layout);
  gtk_widget_show(layout);
  return layout;
}

void MattedView::add_bands(WebKitUserContentManager* manager) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);
  const std::string bands = "(" + std::string(kMatteBandsScript) + ")(" + std::to_string(kBand) + ");";
  WebKitUserScript* script =
      webkit_user_script_new_for_world(bands.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kBandsWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace vantorel::shell::gtk
