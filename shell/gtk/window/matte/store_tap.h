#pragma once

// Takes each update of a view out of the engine's own store of its pixels, so that the next update
// is blended over nothing. Engines from 2.46 to 2.51 draw a view unaccelerated by blending each
// update over the pixels their store keeps, and a transparent pixel then never erases an earlier
// drawing. Each time such an engine marks a rectangle of its store as updated, the tap copies the
// rectangle into pixels of its own and clears it in the store: an update blended over clear pixels
// is the update itself. The window is drawn from the tap's pixels, which are then the page's as it
// drew them, transparency and all, at the cost of one drawing per change.
//
// The engine's calls reach the tap because the program exports its own definition of the cairo
// function the engine marks its store with (store_tap.symbols), and a program's definitions come
// before those of the libraries it loads. The store is known by its size: the one image the size
// of the view's pixels that is marked on the main thread. The tap's pixels live as long as the
// store: the engine keeps in it what it does not draw again, and draws a new store in full.

#include <cairo.h>
#include <gtk/gtk.h>

namespace vantorel::shell::gtk {

class StoreTap {
 public:
  // Taps `view`'s store until this object is destroyed.
  explicit StoreTap(GtkWidget* view);
  ~StoreTap();
  StoreTap(const StoreTap&) = delete;
  StoreTap& operator=(const StoreTap&) = delete;

  // The view's pixels as the page drew them, premultiplied ARGB at the view's scale; null before
  // the engine's first update and once the engine has dropped its store (as it does a while after
  // the view is hidden).
  cairo_surface_t* pixels() const { return pixels_; }

  // Whether the engine's calls reach the tap: false in a program that does not export the stand-in.
  static bool reaches_engine();

  // Called for each rectangle (device pixels) that some code marks as changed in an image.
  static void on_marked(cairo_surface_t* image, int x, int y, int width, int height);

 private:
  bool is_store(cairo_surface_t* image) const;
  // Follows `store` from now on, and no other, until it is freed; false where it cannot be told
  // of the freeing, and so does not follow it.
  bool follow(cairo_surface_t* store);
  // Takes the rectangle (device pixels) out of the followed store.
  void take(int x, int y, int width, int height);
  void forget_store();
  static void on_store_freed(void* tap);

  GtkWidget* view_;
  // The engine owns it; the tap learns when it is freed, and until then may follow it.
  cairo_surface_t* store_ = nullptr;
  cairo_surface_t* pixels_ = nullptr;
};

}  // namespace vantorel::shell::gtk
