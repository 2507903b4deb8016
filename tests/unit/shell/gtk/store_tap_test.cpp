#include "shell/gtk/window/matte/store_tap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace vantorel::shell::gtk {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::uint32_t kHand = 0xFF2060A0;

// A realized widget the size of the engine's store, as the overlay's view is.
class StoreTapTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    window_ = gtk_offscreen_window_new();
    view_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(view_, kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_widget_show_all(window_);
    while (gtk_events_pending()) gtk_main_iteration();
    GtkAllocation allocation;
    gtk_widget_get_allocation(view_, &allocation);
    ASSERT_EQ(allocation.width, kWidth);
    ASSERT_EQ(allocation.height, kHeight);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
};

cairo_surface_t* store(int width = kWidth, int height = kHeight) {
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

std::uint32_t pixel(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// What an engine that blends its updates does: the update (clear, with the hand's square at
// `hand_x`) drawn over the store in `rect`, then the rectangle marked.
void blend_update(cairo_surface_t* into, const cairo_rectangle_int_t& rect, int hand_x) {
  cairo_surface_t* update = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* painter = cairo_create(update);
  cairo_set_source_rgba(painter, 0x20 / 255.0, 0x60 / 255.0, 0xA0 / 255.0, 1);
  cairo_rectangle(painter, hand_x, 10, 8, 8);
  cairo_fill(painter);
  cairo_destroy(painter);

  cairo_t* cr = cairo_create(into);
  cairo_set_source_surface(cr, update, 0, 0);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(update);
  cairo_surface_flush(into);
  cairo_surface_mark_dirty_rectangle(into, rect.x, rect.y, rect.width, rect.height);
}

TEST_F(StoreTapTest, AGlidingHandLeavesNoCopyWhereTheStoreAloneWouldKeepOne) {
  cairo_surface_t* tapped = store();
  cairo_surface_t* untapped = store(kWidth + 1, kHeight);
  // This program exports the stand-in, as the app does: the engine's calls would reach it.
  ASSERT_TRUE(StoreTap::reaches_engine());
  StoreTap tap(view_);
  EXPECT_EQ(tap.pixels(), nullptr);

  // The hand at x 4, then glided to x 20: the second update covers both places.
  for (cairo_surface_t* image : {tapped, untapped}) {
    blend_update(image, {4, 10, 8, 8}, 4);
    blend_update(image, {4, 10, 24, 8}, 20);
  }
  ASSERT_NE(tap.pixels(), nullptr);
  EXPECT_EQ(pixel(tap.pixels(), 22, 12), kHand);
  EXPECT_EQ(pixel(tap.pixels(), 6, 12), 0u) << "a copy of the hand where it was";
  EXPECT_EQ(pixel(tap.pixels(), 40, 30), 0u);
  // Each update was taken out of the store, so the next is blended over nothing.
  EXPECT_EQ(pixel(tapped, 22, 12), 0u);
  EXPECT_EQ(pixel(tapped, 6, 12), 0u);
  // An image of another size is not the store, and keeps the copy the blend leaves.
  EXPECT_EQ(pixel(untapped, 6, 12), kHand);
  EXPECT_EQ(pixel(untapped, 22, 12), kHand);

  cairo_surface_destroy(tapped);
  cairo_surface_destroy(untapped);
}

TEST_F(StoreTapTest, AStoreIsFollowedUntilFreedAndTheNextIsTakenWhole) {
  StoreTap tap(view_);
  cairo_surface_t* first = store();
  blend_update(first, {4, 10, 8, 8}, 4);
  ASSERT_NE(tap.pixels(), nullptr);

  // While the tap follows its store, another image of the same size is not the view's.
  cairo_surface_t* second = store();
  blend_update(second, {0, 0, kWidth, kHeight}, 30);
  EXPECT_EQ(pixel(second, 32, 12), kHand);
  EXPECT_EQ(pixel(tap.pixels(), 32, 12), 0u);
  EXPECT_EQ(pixel(tap.pixels(), 6, 12), kHand);

  // A hidden view's engine frees its store; the tap's pixels go with it.
  cairo_surface_destroy(first);
  EXPECT_EQ(tap.pixels(), nullptr);

  // The next store is taken whole, though only a corner of it is marked.
  blend_update(second, {0, 0, 2, 2}, 30);
  ASSERT_NE(tap.pixels(), nullptr);
  EXPECT_EQ(pixel(tap.pixels(), 32, 12), kHand);
  EXPECT_EQ(pixel(tap.pixels(), 6, 12), 0u);
  EXPECT_EQ(pixel(second, 32, 12), 0u);
  cairo_surface_destroy(second);
}

TEST_F(StoreTapTest, AStoreOutlivingItsTapIsLeftAlone) {
  cairo_surface_t* image = store();
  {
    StoreTap tap(view_);
    blend_update(image, {4, 10, 8, 8}, 4);
    ASSERT_NE(tap.pixels(), nullptr);
  }
  blend_update(image, {20, 10, 8, 8}, 20);
  EXPECT_EQ(pixel(image, 22, 12), kHand);
  // Freed after the tap: nothing is told to a tap that is gone.
  cairo_surface_destroy(image);
}

TEST_F(StoreTapTest, AnImageMarkedOnAnotherThreadOrOutOfBoundsIsHandledSafely) {
  StoreTap tap(view_);
  cairo_surface_t* image = store();
  // Another thread's image of the same size is never the engine's store.
  std::thread([image] { blend_update(image, {4, 10, 8, 8}, 4); }).join();
  EXPECT_EQ(tap.pixels(), nullptr);
  EXPECT_EQ(pixel(image, 6, 12), kHand);

  // Rectangles reaching past the store are cut to it.
  blend_update(image, {-10, -10, kWidth + 20, kHeight + 20}, 4);
  cairo_surface_mark_dirty_rectangle(image, kWidth + 5, 0, 10, 10);
  cairo_surface_mark_dirty_rectangle(image, 0, 0, -4, 3);
  cairo_surface_mark_dirty_rectangle(image, 2147483600, 2147483600, 1000, 1000);
  ASSERT_NE(tap.pixels(), nullptr);
  EXPECT_EQ(pixel(tap.pixels(), 6, 12), kHand);
  EXPECT_EQ(pixel(image, 6, 12), 0u);
  cairo_surface_destroy(image);
}

}  // namespace
}  // namespace vantorel::shell::gtk
