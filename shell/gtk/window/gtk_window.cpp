#include "shell/gtk/window/gtk_window.h"

#include <algorithm>
#include <cmath>

#include <gdk/gdkx.h>

#include "shell/gtk/web/contrast_hint.h"
#include "shell/gtk/web/navigation_guard.h"
#include "shell/gtk/window/card_frame.h"
#include "shell/gtk/window/matte/matted_view.h"
#include "shell/gtk/window/windowing.h"

namespace vantorel::shell::gtk {

namespace {

const Error kClosed{"the window is closed"};

WebKitWebView* new_view(const ViewEnvironment& environment, WebKitUserContentManager* manager) {
  if (environment.related) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", environment.related, "settings",
                                        environment.settings, "user-content-manager", manager, nullptr));
  }
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context, "settings",
                                      environment.settings, "user-content-manager", manager, nullptr));
}

GdkRGBA background_of(const WindowDefinition& definition) {
  if (definition.background) {
    const auto& c = *definition.background;
    return GdkRGBA{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
  }
  if (definition.transparent) return GdkRGBA{0, 0, 0, 0};
  return GdkRGBA{1, 1, 1, 1};
}

// The engine throws away what it keeps of a page's drawing 10 s after the page first paints in a
// window that is not the active one, and then has the whole page painted again: a stall of tens of
// milliseconds every 10 s in a window whose page keeps moving. An overlay never takes the focus, as
// it takes no keys, so it is counted as having it.
void count_as_active(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr || gtk_window_is_active(GTK_WINDOW(window))) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(native));
  event->focus_change.in = TRUE;
  gtk_widget_send_focus_change(window, event);
  gdk_event_free(event);
}

}  // namespace

GtkShellWindow::GtkShellWindow(const WindowDefinition& definition, const ViewEnvironment& environment,
                               core::PageLink::CallHandler on_call)
    : label_(definition.label), overlay_(definition.overlay) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, definition.title.c_str());
  gtk_window_set_default_size(window_, definition.width, definition.height);
  gtk_window_set_resizable(window_, definition.resizable);
  gtk_window_set_decorated(window_, definition.decorations);
  gtk_window_set_keep_above(window_, definition.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, definition.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, definition.skip_taskbar);
  gtk_window_set_focus_on_map(window_, definition.focused);
  if (definition.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  bridge_ = Bridge::create(manager, std::move(on_call), environment.payloads, environment.names);
  view_ = new_view(environment, manager);
  contrast_ = std::make_unique<ContrastHint>(view_, manager, gtk_widget_get_settings(window));
  page_memory_ = std::make_unique<HiddenPageMemory>(window, view_);
  g_object_unref(manager);
  confine_to_app(view_, environment.names.origin);
  bridge_->attach(view_);
  bridge_->link().set_shown(false);
  const GdkRGBA background = background_of(definition);
  webkit_web_view_set_background_color(view_, &background);
  // Nothing of the overlay's earlier frames may stay on screen, which this engine may need a matte for.
  if (definition.overlay) {
    content_ = MattedView::install(window_, view_, webkit_web_view_get_user_content_manager(view_), content_drawing());
  } else if (definition.card) {
    card_ = definition.card;
    content_ = GTK_WIDGET(view_);
    CardFrame::install(window_, content_, *card_);
  } else {
    content_ = GTK_WIDGET(view_);
    gtk_container_add(GTK_CONTAINER(window), content_);
  }
  // A window the user cannot resize keeps its content at the configured size.
  if (!definition.resizable) {
    fixed_size_ = Size{definition.width, definition.height};
    keep_content_size(definition.width, definition.height);
  }
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkShellWindow::on_close_request), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkShellWindow::on_destroy), this);
  g_signal_connect(window, "hide", G_CALLBACK(&GtkShellWindow::on_hidden), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkShellWindow::on_focus_out), this);
  // Before the window's own handler, which hands keys to the focused view.
  g_signal_connect(window, "key-press-event", G_CALLBACK(&GtkShellWindow::on_key_press), this);
  g_signal_connect_after(window, "map", G_CALLBACK(&GtkShellWindow::on_mapped), this);

  const std::string uri = environment.names.origin + "/" + definition.page;
  webkit_web_view_load_uri(view_, uri.c_str());
  if (definition.visible) reveal(window);
}

GtkShellWindow::~GtkShellWindow() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkShellWindow::keep_content_size(int width, int height) {
  // A framed card's view leaves the room around it to the window.
  if (card_) {
    width -= 2 * card_->side;
    height -= card_->top + card_->bottom;
  }
  gtk_widget_set_size_request(content_, std::max(1, width), std::max(1, height));
}

void GtkShellWindow::reveal(GtkWidget* widget) {
  bridge_->link().set_shown(true);
  gtk_widget_show(widget);
}

void GtkShellWindow::on_hidden(GtkWidget*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->bridge_->link().set_shown(false);
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
}

gboolean GtkShellWindow::on_close_request(GtkWidget* widget, GdkEvent*, gpointer) {
  // The windows live as long as the application: closing one only takes it off screen.
  gtk_widget_hide(widget);
  return TRUE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  // Copied: a handler may add another one.
  const auto handlers = static_cast<GtkShellWindow*>(self)->focus_lost_handlers_;
  for (const auto& handler : handlers) handler();
  return FALSE;
}

gboolean GtkShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event->keyval != GDK_KEY_Escape || !window->escape_handler_) return FALSE;
  // Copied: the handler may replace itself.
  const auto handler = window->escape_handler_;
  handler();
  return TRUE;
}

void GtkShellWindow::on_mapped(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // Some window managers reset the shape on map; set it again.
  self->apply_input_shape();
  if (self->layer_ && self->layer_->ok()) count_as_active(widget);
}

Result<GtkWindow*> GtkShellWindow::live_window() {
  if (!window_) return kClosed;
  return window_;
}

int GtkShellWindow::scale() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1; }

Result<bool> GtkShellWindow::is_visible() {
  return live_window().transform(
      [](GtkWindow* window) { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))); });
}

Result<void> GtkShellWindow::show() {
  return live_window().and_then([this](GtkWindow* window) -> Result<void> {
    GtkWidget* widget = GTK_WIDGET(window);
    if (!overlay_) {
      reveal(widget);
      return {};
    }
    if (layer_ && !layer_->ok()) return *layer_;
    gtk_window_set_focus_on_map(window, FALSE);
    reveal(widget);
    if (GdkWindow* native = gtk_widget_get_window(widget)) gdk_window_raise(native);
    apply_input_shape();
    return {};
  });
}

Result<void> GtkShellWindow::hide() {
  return live_window().transform([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}

Result<void> GtkShellWindow::set_focus() {
  return live_window().transform([this](GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    reveal(widget);
    GdkWindow* native = gtk_widget_get_window(widget);
    const guint32 time = native && GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window, time);
    // Keyboard focus inside the window goes to the page, which then sees its DOM focus event.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  });
}

Result<void> GtkShellWindow::set_position(int x, int y) {
  return live_window().transform([this, x, y](GtkWindow* window) {
    const int s = scale();
    gtk_window_move(window, x / s, y / s);
  });
}

Result<void> GtkShellWindow::place(const Placement& placement) {
  return live_window().transform([&](GtkWindow* window) { windowing().place(window, placement, scale()); });
}

Result<void> GtkShellWindow::set_logical_size(double width, double height) {
  return live_window().and_then([this, width, height](GtkWindow* window) -> Result<void> {
    if (!(width >= 1 && height >= 1) || !std::isfinite(width) || !std::isfinite(height)) {
      return Error{"invalid window size"};
    }
    const int w = static_cast<int>(std::lround(width));
    const int h = static_cast<int>(std::lround(height));
    if (!gtk_window_get_resizable(window)) keep_content_size(w, h);
    gtk_window_resize(window, w, h);
    return {};
  });
}

Result<void> GtkShellWindow::scale_with_text(const Rect& room) {
  return live_window().and_then([this, &room](GtkWindow* window) -> Result<void> {
    if (!fixed_size_) return Error{"the window's size is the person's"};
    // The engine zooms pages by the font resolution against the usual 96 dpi, GTK's unit of 1/1024.
    gint xft_dpi = -1;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-xft-dpi", &xft_dpi, nullptr);
    const double factor = xft_dpi > 0 ? xft_dpi / 1024.0 / 96.0 : 1.0;
    const int s = scale();
    // Larger text makes the window larger, up to the room there is, and never smaller than it is
    // at the usual size.
    // A framed card grows; the room for its shadow around it stays. Rounded down, so that the page
    // never finds its view a pixel larger than the zoomed panel.
    const int room_width = card_ ? 2 * card_->side : 0;
    const int room_height = card_ ? card_->top + card_->bottom : 0;
    auto fit = [factor](int configured, int room_length) {
      const int scaled = static_cast<int>(std::floor(configured * factor));
      if (scaled <= configured || room_length <= 0) return scaled;
      return std::max(configured, std::min(scaled, room_length));
    };
    const int w = fit(fixed_size_->width - room_width, room.width / s - room_width) + room_width;
    const int h = fit(fixed_size_->height - room_height, room.height / s - room_height) + room_height;
    keep_content_size(w, h);
    gtk_window_resize(window, w, h);
    return {};
  });
}

Result<Size> GtkShellWindow::outer_size() {
  return live_window().transform([this](GtkWindow* window) {
    const int s = scale();
    // The frame the window manager draws around a mapped window counts; before, the window's own size.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native && gtk_widget_get_mapped(GTK_WIDGET(window))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(native, &frame);
      return Size{frame.width * s, frame.height * s};
    }
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    return Size{w * s, h * s};
  });
}

Result<double> GtkShellWindow::scale_factor() {
  return live_window().transform([this](GtkWindow*) { return static_cast<double>(scale()); });
}

void GtkShellWindow::apply_input_shape() {
  if (!window_) return;
  GtkWidget* widget = GTK_WIDGET(window_);
  cairo_region_t* empty = click_through_ ? cairo_region_create() : nullptr;
  // GTK keeps the widget's shape across realizations; the native one takes effect at once.
  gtk_widget_input_shape_combine_region(widget, empty);
  if (GdkWindow* native = gtk_widget_get_window(widget)) gdk_window_input_shape_combine_region(native, empty, 0, 0);
  if (empty) cairo_region_destroy(empty);
}

Result<void> GtkShellWindow::make_overlay() {
  return live_window().and_then([this](GtkWindow* window) -> Result<void> {
    // Click-through whatever the desktop answers, so that the window never takes a click.
    click_through_ = true;
    apply_input_shape();
    GtkWidget* widget = GTK_WIDGET(window);
    // The overlay's kind of window only takes effect when the window is mapped next.
    const bool was_mapped = gtk_widget_get_mapped(widget);
    if (was_mapped) gtk_widget_hide(widget);
    layer_ = windowing().make_overlay(window);
    if (!layer_->ok()) return *layer_;
    // Again, on the native window the layer may have made.
    apply_input_shape();
    if (was_mapped) return show();
    return {};
  });
}

void GtkShellWindow::on_focus_lost(std::function<void()> handler) {
  focus_lost_handlers_.push_back(std::move(handler));
}

void GtkShellWindow::hide_from_assistive_technology() {
  if (!window_) return;
  // The accessibility bus leaves a window of the redundant role out of the application's windows,
  // with the page it holds; otherwise a shown overlay reads as the active window.
  atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(window_)), ATK_ROLE_REDUNDANT_OBJECT);
}

void GtkShellWindow::on_escape(std::function<void()> handler) { escape_handler_ = std::move(handler); }

}  // namespace vantorel::shell::gtk
