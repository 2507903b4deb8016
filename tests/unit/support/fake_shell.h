#pragma once

// An in-memory platform layer for unit tests: records what the application asks of it and runs
// posted tasks when the test says so.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vantorel::testing {

struct FakeMenuItem : shell::MenuItem {
  std::string text;
  bool enabled = false;
  void set_text(const std::string& value) override { text = value; }
  void set_enabled(bool value) override { enabled = value; }
};

struct FakeTray : shell::TrayIcon {
  const shell::Image* image = nullptr;
  bool is_template = true;
  std::string tooltip;
  bool needs_attention = false;
  // The transparent comparator lets menu_item() search by string_view without building a string.
  // Map nodes do not move, so a returned item pointer survives later insertions.
  std::map<std::string, FakeMenuItem, std::less<>> items;
  shell::TraySpec spec;

  void set_image(const shell::Image& value) override { image = &value; }
  void set_template(bool value) override { is_template = value; }
  void set_tooltip(const std::string& value) override { tooltip = value; }
  void set_needs_attention(bool value) override { needs_attention = value; }
  shell::MenuItem* menu_item(std::string_view id) override {
    auto found = items.find(id);
    return found == items.end() ? nullptr : &found->second;
  }
};

struct FakeWindow : shell::Window {
  explicit FakeWindow(std::string name) : name(std::move(name)) {}

  std::string name;
  bool visible = false;
  bool focused = false;
  bool overlay = false;
  bool click_through = false;
  shell::Point position;
  shell::Size size{380, 540};
  double scale = 1.0;
  std::optional<shell::Point> logical_size;
  std::optional<shell::Placement> placement;
  std::function<void()> focus_lost;
  std::function<void()> escape;
  bool hidden_from_assistive_technology = false;
  std::vector<std::string> calls;

  Result<bool> is_visible() override { return visible; }
  Result<void> show() override {
    calls.push_back("show");
    visible = true;
    return {};
  }
  Result<void> hide() override {
    calls.push_back("hide");
    visible = false;
    focused = false;
    return {};
  }
  Result<void> set_focus() override {
    calls.push_back("focus");
    focused = true;
    return {};
  }
  Result<void> set_position(int x, int y) override {
    calls.push_back("move");
    position = {static_cast<double>(x), static_cast<double>(y)};
    return {};
  }
  Result<void> place(const shell::Placement& value) override {
    calls.push_back("move");
    position = value.corner;
    placement = value;
    return {};
  }
  Result<void> set_logical_size(double width, double height) override {
    logical_size = shell::Point{width, height};
    return {};
  }
  std::optional<shell::Rect> text_room;      // the room given to the last scale_with_text
  std::optional<shell::Size> size_for_text;  // the size it then takes
  Result<void> scale_with_text(const shell::Rect& room) override {
    calls.push_back("scale_with_text");
    text_room = room;
    if (size_for_text) size = *size_for_text;
    return {};
  }
  Result<shell::Size> outer_size() override { return size; }
  Result<double> scale_factor() override { return scale; }
  std::optional<std::string> overlay_refused;
  Result<void> make_overlay() override {
    click_through = true;
    if (overlay_refused) return Error{*overlay_refused};
    overlay = true;
    return {};
  }
  void on_focus_lost(std::function<void()> handler) override { focus_lost = std::move(handler); }
  void on_escape(std::function<void()> handler) override { escape = std::move(handler); }
  void hide_from_assistive_technology() override { hidden_from_assistive_technology = true; }
};

struct FakeNotifier : shell::Notifier {
  std::vector<shell::Notification> shown;
  void notify(shell::Notification notification) override { shown.push_back(std::move(notification)); }
};

struct FakeAutostart : shell::Autostart {
  bool enabled = false;
  // While set, enable() and disable() return this text as their error and leave `enabled` as it
  // was.
  std::optional<std::string> failure;
  int enable_calls = 0;
  Result<void> enable() override {
    // Counted before the failure check, so failed attempts are included.
    ++enable_calls;
    if (failure) return Error{*failure};
    enabled = true;
    return {};
  }
  Result<void> disable() override {
    if (failure) return Error{*failure};
    enabled = false;
    return {};
  }
  Result<bool> is_enabled() override { return enabled; }
};

struct Emitted {
  std::string target;  // empty: every page
  std::string event;
  shell::Json payload;
  shell::EventOptions options;
};

class FakeApp : public shell::App {
 public:
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows;
  std::unique_ptr<FakeTray> main_tray;
  std::optional<shell::Point> cursor;
  std::vector<shell::Monitor> screens{{{0, 0, 1280, 800}, {0, 24, 1280, 776}, 1.0}};
  FakeAutostart autostart_switch;
  FakeNotifier notifications;
  bool tray_hosted = true;
  std::vector<int> exit_codes;
  int restarts = 0;

  // Adding a label a second time destroys the earlier window, and references to it dangle.
  FakeWindow& add_window(const std::string& label) {
    auto& slot = windows[label];
    slot = std::make_unique<FakeWindow>(label);
    return *slot;
  }

  // Runs every task posted so far (and any they post), in order. Main-thread side of the fake.
  int run_posted() {
    int count = 0;
    for (;;) {
      std::function<void()> task;
      {
        // The lock covers only taking the task off the queue. The task runs unlocked because it
        // may call post() or emit(), which take the same non-recursive mutex. If A posts B while
        // running, the loop picks up B too and returns 2.
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return count;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
      ++count;
    }
  }

  std::vector<Emitted> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  using shell::App::emit;
  using shell::App::emit_to;
  void emit(const std::string& event, shell::PayloadText payload, shell::EventOptions options) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({"", event, shell::Json::parse(*payload), options});
  }
  void emit_to(const std::string& label, const std::string& event, shell::PayloadText payload,
               shell::EventOptions options) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({label, event, shell::Json::parse(*payload), options});
  }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes.push_back(code);
  }
  void restart() override {
    std::lock_guard lock(mutex_);
    ++restarts;
  }
  shell::Window* window(std::string_view label) override {
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }
  std::optional<shell::Point> cursor_position() override { return cursor; }
  std::optional<shell::Monitor> primary_monitor() override {
    if (screens.empty()) return std::nullopt;
    return screens.front();
  }
  std::vector<shell::Monitor> monitors() override { return screens; }
  Result<shell::TrayIcon*> create_tray(shell::TraySpec spec) override {
    main_tray = std::make_unique<FakeTray>();
    for (const auto& entry : spec.menu) {
      if (entry.separator) continue;
      auto& item = main_tray->items[entry.id];
      item.text = entry.text;
      item.enabled = entry.enabled;
    }
    main_tray->tooltip = spec.tooltip;
    main_tray->is_template = spec.is_template;
    main_tray->spec = std::move(spec);
    return static_cast<shell::TrayIcon*>(main_tray.get());
  }
  shell::TrayIcon* tray(std::string_view id) override {
    return main_tray && main_tray->spec.id == id ? main_tray.get() : nullptr;
  }
  bool tray_host_present() override { return tray_hosted; }
  shell::Autostart& autostart() override { return autostart_switch; }
  shell::Notifier& notifier() override { return notifications; }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<Emitted> emitted_;
};

}  // namespace vantorel::testing
