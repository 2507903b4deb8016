#pragma once

// The platform layer: everything the application needs from a desktop, in plain C++ types.
// A backend (shell/gtk for Linux) implements these interfaces; no platform type appears here.
//
// Threads: unless a method says otherwise it must be called on the main thread. `post`, `emit`,
// `emit_to`, `exit` and `restart` may be called from any thread; they only queue work on the main
// loop and return at once, so no caller ever waits for the main thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vantorel::shell {

using Json = nlohmann::json;

// ---- Geometry. Physical pixels unless a name says "logical" (physical = logical * scale). ----

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Monitor {
  Rect geometry;   // physical pixels, origin at the top-left corner of the primary monitor
  Rect work_area;  // the part not covered by panels and docks; the geometry when the desktop says nothing
  double scale = 1.0;
};

// Where a window goes: its outer top-left corner, on the monitor with geometry `monitor`, in
// `free_area`, the part of that monitor its bars leave free (those the desktop reports, and one the
// application assumes where it puts a window next to a bar the desktop does not report). A window
// at a side of the free area with a bar beyond it lies right beside that bar, however thick the
// bar really is.
struct Placement {
  Point corner;
  Rect monitor;
  Rect free_area;
};

// ---- Configuration consumed when the application is built. ----

// A picture as SVG text, sharp at any size, for desktops that draw icons from files. A monochrome
// one is drawn in kMonochromeInk alone: a desktop may draw it in its bar's text colour instead.
inline constexpr char kMonochromeInk[] = "#2e3436";
struct Drawing {
  std::string id;  // tells the application's drawings apart, e.g. "idle"
  std::string svg;
  bool monochrome = false;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 8 bits per channel, not premultiplied
  // The same picture as a drawing, where the application has one.
  std::optional<Drawing> drawing;
};

// A card with rounded corners that fills a window but for room around it for the card's shadow.
// The backend draws the shadow in the room itself and gives the page only the card's rectangle,
// over an opaque background (the page leaves out the room when it has none).
struct FramedCard {
  int top = 0;
  int side = 0;
  int bottom = 0;
  int radius = 0;
};

struct WindowDefinition {
  std::string label;
  std::string page;  // asset path without the leading slash, e.g. "index.html"
  std::string title;
  int width = 800;   // logical
  int height = 600;  // logical
  bool resizable = true;
  bool focused = true;  // focused when created
  bool transparent = false;
  bool visible = true;  // visible when created
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  std::optional<std::array<std::uint8_t, 4>> background;  // web view background, RGBA 0-255
  // The overlay: a transparent layer over every other window, whose page moves over what lies
  // beneath and never takes a click, a key or the focus (Window::make_overlay).
  bool overlay = false;
  std::optional<FramedCard> card;
};

// What the application scheme answers for one path. The handler owns status, type and headers.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain id; also the unique application id
  std::vector<WindowDefinition> windows;
  // Answers a request of the application scheme; the path starts with '/'.
  std::function<SchemeResponse(const std::string& path)> serve_asset;
  // Whether a page in the window with this label may call this built-in command.
  std::function<bool(std::string_view command, std::string_view window_label)> permits;
  Image icon;  // default window icon
  // The names the pages and the next process image know the application by, which no backend
  // makes up: its scheme, on which every page is at <scheme>://localhost; the global through which
  // a page reaches the bridge, window.<page_global>; and the environment variable that hands the
  // restart history on to the next process image.
  std::string scheme;
  std::string page_global;
  std::string restart_variable;
};

// ---- Windows. Found by label whenever needed; never stored across main-loop turns. ----

class Window {
 public:
  virtual ~Window() = default;

  virtual Result<bool> is_visible() = 0;
  // Puts the window on screen, in front. The overlay comes up without activating the application
  // or taking the focus, and not at all where the desktop refused it its layer (the error says why).
  virtual Result<void> show() = 0;
  // Takes the window off screen; the window and its page live on.
  virtual Result<void> hide() = 0;
  // Shows the window, raises it and gives its page the keyboard focus.
  virtual Result<void> set_focus() = 0;
  virtual Result<void> set_position(int x, int y) = 0;  // physical, outer top-left corner
  // Puts the window where the placement says.
  virtual Result<void> place(const Placement& placement) = 0;
  virtual Result<void> set_logical_size(double width, double height) = 0;
  // A window of fixed size grows with the desktop's text scale, by which its page is zoomed, to at
  // most `room` (physical). Refused for a window the person sizes.
  virtual Result<void> scale_with_text(const Rect& room) = 0;
  virtual Result<Size> outer_size() = 0;  // physical
  virtual Result<double> scale_factor() = 0;

  // Makes the window defined as the overlay that layer: at once click-through, every pointer event
  // passing to what lies beneath, and then above every other window (full-screen ones included), on
  // every workspace, left out of window cycling, never focused, no shadow.
  // An error says why this session cannot have such a layer; the window then stays off screen.
  virtual Result<void> make_overlay() = 0;

  // Called on the main thread each time the window loses the keyboard focus.
  virtual void on_focus_lost(std::function<void()> handler) = 0;
  // Called on the main thread when Escape is pressed in the window, before its page sees the key;
  // the page then never gets that key.
  virtual void on_escape(std::function<void()> handler) = 0;
  // Keeps the window and its page out of what assistive technology (screen readers) is shown.
  virtual void hide_from_assistive_technology() = 0;
};

// ---- Tray icon and its menu. ----

// An item of the tray's menu, written with designated initializers ({.id = …, .text = …}), or a
// separator line between items.
struct MenuEntry {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;

  static MenuEntry separator_line() {
    MenuEntry line;
    line.separator = true;
    return line;
  }
};

// A menu item shared by the menu and whoever holds it: changes show in an open menu.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual void set_text(const std::string& text) = 0;
  virtual void set_enabled(bool enabled) = 0;
};

// Where the tray icon is, as the backend could judge it from what the tray and the pointer told it:
// a point of the icon, the screen edge of the bar that holds it, how far from that edge the icon
// reaches (the bar is at least this thick), and the monitor it lies on.
struct TrayAnchor {
  enum class Edge { Top, Bottom, Left, Right };
  Point point;
  Edge edge = Edge::Top;
  int reach = 0;
  Monitor monitor;
};

// The thickness of the bars the monitor's work area leaves out, per edge in the order of
// TrayAnchor::Edge; zero where the desktop says nothing.
inline std::array<int, 4> known_bars(const Monitor& monitor) {
  const Rect& whole = monitor.geometry;
  const Rect& work = monitor.work_area;
  if (work.width <= 0 || work.height <= 0) return {};
  return {std::max(0, work.y - whole.y), std::max(0, whole.y + whole.height - (work.y + work.height)),
          std::max(0, work.x - whole.x), std::max(0, whole.x + whole.width - (work.x + work.width))};
}

// A click on the tray icon, reported when it takes effect: a left or middle one as the button is
// released, a right one as the menu opens.
struct TrayClick {
  enum class Button { Left, Right, Middle };
  Button button = Button::Left;
  std::optional<TrayAnchor> anchor;  // none when nothing credible is known of where the icon is
};

struct TraySpec {
  std::string id;
  Image image;
  // Every image set_image may be given later, known up front so that a backend can have ready
  // whatever a desktop needs of them before one is shown.
  std::vector<Image> images;
  bool is_template = true;
  std::string tooltip;
  std::string title;
  std::vector<MenuEntry> menu;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_image(const Image& image) = 0;
  // Template images are monochrome and recoloured by the backend to stay visible on the bar.
  virtual void set_template(bool is_template) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  // Asks the tray to draw the person's attention to the icon, on hosts that do, until cleared.
  // Trays without such a state ignore it.
  virtual void set_needs_attention(bool) {}
  // The item with this id in the icon's menu; null when there is none.
  virtual MenuItem* menu_item(std::string_view id) = 0;
};

// ---- Start at login. ----

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

// ---- Desktop notifications. ----

struct Notification {
  struct Action {
    std::string id;
    std::string label;
  };
  std::string summary;
  std::string body;
  std::vector<Action> actions;
  // Runs on the main thread with the id of the action the person chose, at most once.
  std::function<void(const std::string& action_id)> on_action;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows the notification and returns at once. Without a notification service nothing happens.
  virtual void notify(Notification notification) = 0;
};

// ---- Commands the pages call through the bridge. ----

enum class ArgType { String, Bool, Any };

struct ArgSpec {
  std::string name;
  ArgType type = ArgType::Any;
  bool required = false;  // an optional argument may also be null
};

struct Command {
  enum class Runs { MainThread, Worker };
  std::string name;
  Runs runs = Runs::Worker;
  std::vector<ArgSpec> args;  // checked before `run`; a missing or mistyped argument is refused
  std::function<Result<Json>(const Json& args)> run;
};

// ---- Events for the pages. ----

// How an event waits for a page still busy with the previous delivery of the same event, and
// what a page that starts listening late is given.
struct EventOptions {
  // Replaces the last undelivered payload of the same event for a page when that one merges too,
  // so a busy page gets only the newest of a run of these.
  bool merges = false;
  // Kept, the newest one per event and page, and delivered when the page starts listening for it.
  bool retained = false;
};

// An event's payload as JSON text, converted once and shared by every page it goes to.
using PayloadText = std::shared_ptr<const std::string>;

// Any thread. Text that is not UTF-8 is replaced instead of throwing.
inline PayloadText payload_text(const Json& value) {
  return std::make_shared<const std::string>(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// ---- The application. ----

enum class RunEvent { Exit, Reopen };

class App {
 public:
  virtual ~App() = default;

  // Any thread. Queues the task on the main loop; tasks run in the order they were posted.
  virtual void post(std::function<void()> task) = 0;
  // Any thread. Emits an event to every page that listens for it, or to the page of one window if
  // it listens. Events of one name reach a page in the order they were emitted, except where
  // `options` merge them. Failures are dropped. The overloads taking a value convert it on the
  // calling thread; a caller on the main loop with a payload of any size converts it elsewhere.
  virtual void emit(const std::string& event, PayloadText payload, EventOptions options = {}) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, PayloadText payload,
                       EventOptions options = {}) = 0;
  void emit(const std::string& event, const Json& payload, EventOptions options = {}) {
    emit(event, payload_text(payload), options);
  }
  void emit_to(const std::string& label, const std::string& event, const Json& payload, EventOptions options = {}) {
    emit_to(label, event, payload_text(payload), options);
  }
  // Any thread. Ends the event loop with this exit code; the Exit event runs first.
  virtual void exit(int code) = 0;
  // Any thread. Runs the Exit event, then starts the program again as a new process image.
  virtual void restart() = 0;

  virtual Window* window(std::string_view label) = 0;
  // Physical; none where the pointer cannot be read outside the application's own windows.
  virtual std::optional<Point> cursor_position() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::vector<Monitor> monitors() = 0;

  virtual Result<TrayIcon*> create_tray(TraySpec spec) = 0;
  virtual TrayIcon* tray(std::string_view id) = 0;
  // Whether any tray on the desktop can show a tray icon now.
  virtual bool tray_host_present() = 0;
  virtual Autostart& autostart() = 0;
  virtual Notifier& notifier() = 0;
};

struct Hooks {
  std::vector<Command> commands;
  // Runs once on the main thread when the event loop is ready; an error is fatal.
  std::function<Result<void>(App&)> setup;
  std::function<void(App&, RunEvent)> on_event;
};

}  // namespace vantorel::shell
