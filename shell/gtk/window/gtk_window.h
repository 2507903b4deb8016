#pragma once

// One window of the application: a GtkWindow holding one WebKitWebView and its bridge.
// Physical pixels = logical pixels * the window's scale. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/page_names.h"
#include "shell/core/payload_store.h"
#include "shell/gtk/web/bridge.h"
#include "shell/gtk/web/contrast_hint.h"
#include "shell/gtk/web/hidden_page_memory.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// What the views share: one context (and its scheme), the settings object of the view's kind,
// configured before the first view exists, and the first view, which later views are related to
// (one web process).
struct ViewEnvironment {
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  WebKitWebView* related = nullptr;
  std::shared_ptr<core::PayloadStore> payloads;  // the one the context's application scheme serves
  core::PageNames names;                         // the application scheme's and the bridge's
};

class GtkShellWindow final : public Window {
 public:
  // Creates the window hidden unless the definition says visible, and starts loading its page.
  GtkShellWindow(const WindowDefinition& definition, const ViewEnvironment& environment,
                 core::PageLink::CallHandler on_call);
  ~GtkShellWindow() override;

  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  const std::string& label() const { return label_; }
  Result<bool> is_visible() override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> set_position(int x, int y) override;
  Result<void> place(const Placement& placement) override;
  Result<void> set_logical_size(double width, double height) override;
  Result<void> scale_with_text(const Rect& room) override;
  Result<Size> outer_size() override;
  Result<double> scale_factor() override;
  Result<void> make_overlay() override;
  void on_focus_lost(std::function<void()> handler) override;
  void on_escape(std::function<void()> handler) override;
  void hide_from_assistive_technology() override;

  WebKitWebView* web_view() const { return view_; }
  core::PageLink& page_link() { return bridge_->link(); }

 private:
  // The window, for a step to run on with `and_then` or `transform`; an error once it is closed.
  Result<GtkWindow*> live_window();
  int scale() const;
  void apply_input_shape();
  // Shows the window, its page first given what was held back while it was hidden.
  void reveal(GtkWidget* widget);
  // Keeps the window's content at the size of a window `width` × `height`.
  void keep_content_size(int width, int height);
  static void on_hidden(GtkWidget*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_close_request(GtkWidget* widget, GdkEvent*, gpointer);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_mapped(GtkWidget* widget, gpointer data);

  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* content_ = nullptr;    // the window's child: the view, or what holds a matted view
  std::optional<FramedCard> card_;  // where the view covers only a card that the window frames
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<ContrastHint> contrast_;
  std::unique_ptr<HiddenPageMemory> page_memory_;
  std::vector<std::function<void()>> focus_lost_handlers_;
  std::function<void()> escape_handler_;
  // The configured size of a window of fixed size, before the text scale; logical.
  std::optional<Size> fixed_size_;
  bool overlay_ = false;               // defined as the overlay
  bool click_through_ = false;         // since make_overlay
  std::optional<Result<void>> layer_;  // what the desktop answered make_overlay
};

}  // namespace vantorel::shell::gtk
