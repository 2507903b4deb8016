#include "shell/gtk/window/windowing.h"

namespace vantorel::shell::gtk {

namespace {

std::unique_ptr<Windowing>& current() {
  static std::unique_ptr<Windowing> chosen = make_toplevel_windowing();
  return chosen;
}

class WithoutOverlay final : public Windowing {
 public:
  WithoutOverlay(std::unique_ptr<Windowing> inner, std::string why) : inner_(std::move(inner)), why_(std::move(why)) {}

  Result<void> make_overlay(GtkWindow*) override { return Error{why_}; }
  void place(GtkWindow* window, const Placement& placement, int scale) override {
    inner_->place(window, placement, scale);
  }

 private:
  std::unique_ptr<Windowing> inner_;
  std::string why_;
};

}  // namespace

std::unique_ptr<Windowing> without_overlay(std::unique_ptr<Windowing> inner, std::string why) {
  return std::make_unique<WithoutOverlay>(std::move(inner), std::move(why));
}

void use_windowing(const BackendChoice& choice) {
  std::unique_ptr<Windowing> chosen = choice.layer_shell ? make_layer_shell_windowing() : make_toplevel_windowing();
  if (choice.reshape_overlay_each_frame) chosen = with_frame_reshaping(std::move(chosen));
  if (!choice.overlay_refusal.empty()) chosen = without_overlay(std::move(chosen), choice.overlay_refusal);
  current() = std::move(chosen);
}

Windowing& windowing() { return *current(); }

}  // namespace vantorel::shell::gtk
