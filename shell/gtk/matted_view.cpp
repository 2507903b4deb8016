#include "shell/gtk/matted_view.h"

#include <algorithm>
#include <cmath>

#include "shell/gtk/drawn_shape.h"
#include "shell/gtk/x11_bounding_shape.h"

namespace vantorel::shell::gtk {

namespace {

// The root's box is the window's height, on black, and its bottom border the rest of the view, in
// white (solid fills: a gradient costs a shader lookup per pixel). The body fills the root's box
// and is mirrored below itself, onto the border. It is the containing block of the page's
// positioned elements, and its clip keeps what overflows it from being mirrored back into it. Its
// own overflow goes to the viewport, as the root must leave its overflow visible: a root that clips
// drops the mirror image.
constexpr const char* kStyle =
    "html { box-sizing: border-box !important; height: 100% !important; overflow: visible !important;"
    " background: #000 !important; border-bottom: 50vh solid #fff !important; }"
    "body { position: relative !important; height: 100% !important; margin: 0 !important;"
    " background: transparent !important; overflow: hidden !important; clip-path: inset(0) !important;"
    " -webkit-box-reflect: below 0 !important; }";

// What a matted view keeps between its draws: its window, and the shape that its drawing covers,
// to which the window is cut where no compositor blends it with what lies beneath.
struct Matte {
  explicit Matte(GtkWidget* of) : window(of) {}
  GtkWidget* window;
  DrawnShape shape;
  bool cut = false;
};

void apply_shape(Matte& matte) {
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(matte.window));
  if (composited && !matte.cut) return;
  set_x11_bounding_shape(matte.window, composited ? nullptr : matte.shape.region());
  matte.cut = !composited;
}

constexpr const char* kMatteKey = "vantorel-matte";

// Past this many rectangles their bounding box is drawn instead: each costs two draws of the view.
constexpr int kMostParts = 8;

// The shape is kept only while it is needed: once the compositor has gone, a full redraw brings it
// up to date.
void on_composited_changed(GdkScreen*, gpointer view) {
  apply_shape(*static_cast<Matte*>(g_object_get_data(G_OBJECT(view), kMatteKey)));
  gtk_widget_queue_draw(GTK_WIDGET(view));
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
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width * scale, rect.height * scale);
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

// Draws `shown`, a rectangle of the top half, from the view's two drawings of it.
void draw_matted(GtkWidget* view, cairo_t* cr, const GdkRectangle& shown, int height, Matte& matte) {
  // The bottom half mirrors the top about their shared edge.
  const GdkRectangle twin{shown.x, 2 * height - shown.y - shown.height, shown.width, shown.height};

  const int scale = gtk_widget_get_scale_factor(view);
  cairo_surface_t* over_black = draw_part(view, shown, scale);
  cairo_surface_t* over_white = draw_part(view, twin, scale);
  const int rows = cairo_image_surface_get_height(over_black);
  const int width = cairo_image_surface_get_width(over_black);
  const int stride = cairo_image_surface_get_stride(over_black);
  unsigned char* black = cairo_image_surface_get_data(over_black);
  const unsigned char* white = cairo_image_surface_get_data(over_white);
  for (int row = 0; row < rows; ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(black + row * stride);
    const auto* mirrored = reinterpret_cast<const std::uint32_t*>(white + (rows - 1 - row) * stride);
    MattedView::combine(line, mirrored, line, width);
  }
  cairo_surface_mark_dirty(over_black);
  if (!gdk_screen_is_composited(gtk_widget_get_screen(matte.window))) {
    matte.shape.update(shown.x, shown.y, shown.width, shown.height, black, stride, scale);
    apply_shape(matte);
  }

  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, over_black, shown.x, shown.y);
  cairo_rectangle(cr, shown.x, shown.y, shown.width, shown.height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(over_black);
  cairo_surface_destroy(over_white);
}

gboolean on_draw(GtkWidget* view, cairo_t* cr, gpointer data) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  const int height = allocation.height / 2;
  cairo_region_t* parts = MattedView::parts_to_draw(cr, allocation.width, height);
  for (int i = 0; i < cairo_region_num_rectangles(parts); ++i) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(parts, i, &part);
    draw_matted(view, cr, part, height, *static_cast<Matte*>(data));
  }
  cairo_region_destroy(parts);
  // The view's own drawing would put the doubled page on screen.
  return TRUE;
}

// The view is as wide as the layout and twice as high. The layout has just given it the size it
// asked for; a new size is given at once as well as asked for, since not every windowing path
// allocates again when a child's request changes within an allocation.
void on_layout_allocated(GtkWidget*, GtkAllocation* allocation, gpointer view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkAllocation wanted{0, 0, allocation->width, 2 * allocation->height};
  GtkAllocation current;
  gtk_widget_get_allocation(widget, &current);
  if (current.width == wanted.width && current.height == wanted.height) return;
  gtk_widget_set_size_request(widget, wanted.width, wanted.height);
  gtk_widget_size_allocate(widget, &wanted);
}

}  // namespace

// Worked out rectangle by rectangle, so that a hand and its mirror image far below it do not make
// everything between them drawn: the bottom half changes with the top.
cairo_region_t* MattedView::parts_to_draw(cairo_t* cr, int width, int height) {
  const GdkRectangle top{0, 0, width, height};
  const GdkRectangle bottom{0, height, width, height};
  cairo_region_t* parts = cairo_region_create();
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  if (list->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      const int x = static_cast<int>(std::floor(r.x));
      const int y = static_cast<int>(std::floor(r.y));
      const GdkRectangle redrawn{x, y, static_cast<int>(std::ceil(r.x + r.width)) - x,
                                 static_cast<int>(std::ceil(r.y + r.height)) - y};
      GdkRectangle part;
      if (gdk_rectangle_intersect(&redrawn, &top, &part)) cairo_region_union_rectangle(parts, &part);
      if (gdk_rectangle_intersect(&redrawn, &bottom, &part)) {
        part.y = 2 * height - part.y - part.height;
        cairo_region_union_rectangle(parts, &part);
      }
    }
  } else {
    // A clip that is not a list of rectangles: its bounding box, within the top half.
    GdkRectangle shown;
    if (gdk_cairo_get_clip_rectangle(cr, &shown)) cairo_region_union_rectangle(parts, &shown);
    cairo_region_intersect_rectangle(parts, &top);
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

GtkWidget* MattedView::install(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* manager) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);

  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_app_paintable(layout, TRUE);
  gtk_layout_put(GTK_LAYOUT(layout), GTK_WIDGET(view), 0, 0);
  g_signal_connect(layout, "size-allocate", G_CALLBACK(on_layout_allocated), view);
  auto* matte = new Matte(GTK_WIDGET(window));
  g_object_set_data_full(G_OBJECT(view), kMatteKey, matte, [](gpointer data) { delete static_cast<Matte*>(data); });
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), matte);
  g_signal_connect_object(gtk_widget_get_screen(GTK_WIDGET(window)), "composited-changed",
                          G_CALLBACK(on_composited_changed), view, static_cast<GConnectFlags>(0));
  for (const char* signal : {"realize", "map"}) {
    g_signal_connect_object(window, signal, G_CALLBACK(on_window_shown), view, G_CONNECT_AFTER);
  }
  gtk_container_add(GTK_CONTAINER(window), layout);
  gtk_widget_show(layout);
  return layout;
}

}  // namespace vantorel::shell::gtk
