#include "shell/gtk/window/matte/store_tap.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace vantorel::shell::gtk {

namespace {

using MarkRectangle = void (*)(cairo_surface_t*, int, int, int, int);

// cairo's own definition, which the one below stands in front of.
MarkRectangle cairo_mark_rectangle() {
  static const auto real = reinterpret_cast<MarkRectangle>(dlsym(RTLD_NEXT, "cairo_surface_mark_dirty_rectangle"));
  if (real == nullptr) g_error("cairo_surface_mark_dirty_rectangle is not in the cairo library loaded");
  return real;
}

// The taps, used on the main thread only: the engine updates its stores there.
std::vector<StoreTap*>& taps() {
  static std::vector<StoreTap*> all;
  return all;
}
std::thread::id main_thread;
// Set once `main_thread` is: other threads mark images too, and must not read the taps.
std::atomic<bool> tapping{false};

// Marks a store the tap follows, so that its freeing is told to the tap.
cairo_user_data_key_t followed;

}  // namespace

StoreTap::StoreTap(GtkWidget* view) : view_(view) {
  if (!tapping.load(std::memory_order_acquire)) {
    main_thread = std::this_thread::get_id();
    tapping.store(true, std::memory_order_release);
  }
  taps().push_back(this);
}

StoreTap::~StoreTap() {
  std::erase(taps(), this);
  // Not freed yet, or the tap would have been told.
  if (store_ != nullptr) cairo_surface_set_user_data(store_, &followed, nullptr, nullptr);
  forget_store();
}

void StoreTap::forget_store() {
  store_ = nullptr;
  if (pixels_ != nullptr) cairo_surface_destroy(pixels_);
  pixels_ = nullptr;
}

void StoreTap::on_store_freed(void* tap) { static_cast<StoreTap*>(tap)->forget_store(); }

bool StoreTap::follow(cairo_surface_t* store) {
  // Without the notice the store could be freed unseen and its address given to another image.
  if (cairo_surface_set_user_data(store, &followed, this, &StoreTap::on_store_freed) != CAIRO_STATUS_SUCCESS) {
    return false;
  }
  store_ = store;
  const int width = cairo_image_surface_get_width(store);
  const int height = cairo_image_surface_get_height(store);
  pixels_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  double scale_x = 1;
  double scale_y = 1;
  cairo_surface_get_device_scale(store, &scale_x, &scale_y);
  cairo_surface_set_device_scale(pixels_, scale_x, scale_y);
  gtk_widget_queue_draw(view_);
  return true;
}

bool StoreTap::reaches_engine() {
  return dlsym(RTLD_DEFAULT, "cairo_surface_mark_dirty_rectangle") ==
         reinterpret_cast<void*>(&::cairo_surface_mark_dirty_rectangle);
}

void StoreTap::on_marked(cairo_surface_t* image, int x, int y, int width, int height) {
  if (!tapping.load(std::memory_order_acquire) || std::this_thread::get_id() != main_thread) return;
  for (StoreTap* tap : taps()) {
    if (tap->store_ == image) {
      tap->take(x, y, width, height);
      return;
    }
  }
  // While a tap follows a store, no other image is its view's. A new store is the page's in full,
  // as the engine would show it.
  for (StoreTap* tap : taps()) {
    if (tap->store_ == nullptr && tap->is_store(image)) {
      if (tap->follow(image))
        tap->take(0, 0, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
      return;
    }
  }
}

bool StoreTap::is_store(cairo_surface_t* image) const {
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_data(image) == nullptr ||
      !gtk_widget_get_realized(view_)) {
    return false;
  }
  const int scale = gtk_widget_get_scale_factor(view_);
  GtkAllocation view;
  gtk_widget_get_allocation(view_, &view);
  return cairo_image_surface_get_width(image) == view.width * scale &&
         cairo_image_surface_get_height(image) == view.height * scale;
}

void StoreTap::take(int x, int y, int width, int height) {
  const int store_width = cairo_image_surface_get_width(store_);
  const int store_height = cairo_image_surface_get_height(store_);
  const auto within = [](long long value, int low, int high) {
    return static_cast<int>(std::clamp<long long>(value, low, high));
  };
  const int left = within(x, 0, store_width);
  const int top = within(y, 0, store_height);
  const int right = within(static_cast<long long>(x) + std::max(0, width), left, store_width);
  const int bottom = within(static_cast<long long>(y) + std::max(0, height), top, store_height);
  if (left == right || top == bottom) return;

  cairo_surface_flush(pixels_);
  unsigned char* from = cairo_image_surface_get_data(store_);
  unsigned char* to = cairo_image_surface_get_data(pixels_);
  const int from_stride = cairo_image_surface_get_stride(store_);
  const int to_stride = cairo_image_surface_get_stride(pixels_);
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
  for (int row = top; row < bottom; ++row) {
    unsigned char* source = from + static_cast<std::ptrdiff_t>(row) * from_stride + left * 4;
    std::memcpy(to + static_cast<std::ptrdiff_t>(row) * to_stride + left * 4, source, bytes);
    std::memset(source, 0, bytes);
  }
  cairo_mark_rectangle()(pixels_, left, top, right - left, bottom - top);
}

}  // namespace vantorel::shell::gtk

// The engine marks each rectangle of its store that an update has been blended into. Exported from
// the program, this stands in front of cairo's own definition for every library in the process.
extern "C" void cairo_surface_mark_dirty_rectangle(cairo_surface_t* surface, int x, int y, int width, int height) {
  vantorel::shell::gtk::cairo_mark_rectangle()(surface, x, y, width, height);
  vantorel::shell::gtk::StoreTap::on_marked(surface, x, y, width, height);
}
