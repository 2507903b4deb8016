#include <glib.h>

#include "shell/gtk/window/windowing.h"
#include "shell/gtk/window/x11_bounding_shape.h"

namespace vantorel::shell::gtk {

namespace {

// Some compositors running X windows through XWayland (mutter before 44.2) reset the input region
// of the window's surface at each of its commits, and take the X window's input shape again only at
// a commit that follows a change of its shapes that they have seen. The overlay therefore changes
// its bounding shape with each draw, between unset and the whole window, which look the same. The
// compositor may see the change of a frame after that frame's commit; the change of the frame
// before is seen by then. So that the last frame before a pause does not leave the overlay taking
// clicks, a pause in drawing is followed by one more draw of a single pixel.
constexpr guint kSettleMs = 150;
constexpr const char* kReshaperKey = "shell-frame-reshaper";

struct Reshaper {
  explicit Reshaper(GtkWidget* of) : window(of) {}
  ~Reshaper() { cancel_settle(); }
  Reshaper(const Reshaper&) = delete;
  Reshaper& operator=(const Reshaper&) = delete;

  void cancel_settle() {
    if (settle) g_source_remove(settle);
    settle = 0;
  }

  GtkWidget* window;
  bool whole = false;     // the bounding shape is the whole window; else it is unset
  bool settling = false;  // the draw under way is the one after a pause
  guint settle = 0;
};

gboolean on_settle(gpointer data) {
  auto& reshaper = *static_cast<Reshaper*>(data);
  reshaper.settle = 0;
  reshaper.settling = true;
  gtk_widget_queue_draw_area(reshaper.window, 0, 0, 1, 1);
  return G_SOURCE_REMOVE;
}

gboolean on_draw(GtkWidget* window, cairo_t*, gpointer data) {
  auto& reshaper = *static_cast<Reshaper*>(data);
  if (reshaper.whole) {
    set_x11_bounding_shape(window, nullptr);
  } else {
    const cairo_rectangle_int_t all{0, 0, gtk_widget_get_allocated_width(window),
                                    gtk_widget_get_allocated_height(window)};
    cairo_region_t* region = cairo_region_create_rectangle(&all);
    set_x11_bounding_shape(window, region);
    cairo_region_destroy(region);
  }
  reshaper.whole = !reshaper.whole;
  reshaper.cancel_settle();
  if (reshaper.settling) {
    reshaper.settling = false;
  } else {
    reshaper.settle = g_timeout_add(kSettleMs, on_settle, &reshaper);
  }
  return FALSE;
}

// A window mapped anew starts unshaped (the matted view takes the shape away on map as well).
void on_map(GtkWidget* window, gpointer data) {
  auto& reshaper = *static_cast<Reshaper*>(data);
  set_x11_bounding_shape(window, nullptr);
  reshaper.whole = false;
}

void on_unmap(GtkWidget*, gpointer data) {
  auto& reshaper = *static_cast<Reshaper*>(data);
  reshaper.cancel_settle();
  reshaper.settling = false;
}

class FrameReshapingWindowing final : public Windowing {
 public:
  explicit FrameReshapingWindowing(std::unique_ptr<Windowing> inner) : inner_(std::move(inner)) {}

  Result<void> make_overlay(GtkWindow* window) override {
    return inner_->make_overlay(window).transform([window] {
      // One reshaper per window, however often it is made the overlay.
      if (g_object_get_data(G_OBJECT(window), kReshaperKey)) return;
      auto* reshaper = new Reshaper(GTK_WIDGET(window));
      g_object_set_data_full(G_OBJECT(window), kReshaperKey, reshaper,
                             [](gpointer data) { delete static_cast<Reshaper*>(data); });
      g_signal_connect(window, "draw", G_CALLBACK(on_draw), reshaper);
      g_signal_connect_after(window, "map", G_CALLBACK(on_map), reshaper);
      g_signal_connect(window, "unmap", G_CALLBACK(on_unmap), reshaper);
    });
  }

  void place(GtkWindow* window, const Placement& placement, int scale) override {
    inner_->place(window, placement, scale);
  }

 private:
  std::unique_ptr<Windowing> inner_;
};

}  // namespace

std::unique_ptr<Windowing> with_frame_reshaping(std::unique_ptr<Windowing> inner) {
  return std::make_unique<FrameReshapingWindowing>(std::move(inner));
}

}  // namespace vantorel::shell::gtk
