#include "shell/gtk/builtin_commands.h"

#include <utility>

#include <webkit2/webkit2.h>

#include "shell/gtk/command_args.h"
#include "shell/gtk/monitors.h"

namespace vantorel::shell::gtk {

namespace {

// A braced list of pairs that each start with a string becomes a JSON object, so every entry must
// stay a key and a value. A rectangle at 10, 20 of 800 by 600 gives {"x": 10, "y": 20, "width":
// 800, "height": 600}.
Json rect_json(const Rect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }
Json position_json(const Rect& r) { return {{"x", r.x}, {"y", r.y}}; }
Json size_json(const Rect& r) { return {{"width", r.width}, {"height", r.height}}; }

// Having no monitor is an ordinary answer, sent as JSON null and not as an error, so a page must
// be ready for it.
Json monitor_json(const std::optional<Monitor>& monitor) {
  if (!monitor) return nullptr;
  return {{"geometry", rect_json(monitor->geometry)},
          {"work_area", rect_json(monitor->work_area)},
          {"scale", monitor->scale}};
}

template <class T>
Result<Json> result_json(Result<T> result) {
  if (!result) return Error{result.error()};
  return Json(result.value());
}

template <class T, class F>
Result<Json> result_json(Result<T> result, F convert) {
  if (!result) return Error{result.error()};
  return Json(convert(result.value()));
}

Result<Json> result_json(Result<void> result) {
  if (!result) return Error{result.error()};
  return Json(nullptr);
}

// The window a command acts on: the one named by the optional `label` argument, else the caller's.
Result<GtkShellWindow*> target(std::string_view name, BuiltinHost& host, GtkShellWindow& caller, const Json& args) {
  // Only label is declared here, and check_args lets undeclared keys pass, so set_position can
  // carry x and y in the same object. After this check args is null or an object and a non-null
  // label is a string, which the reads below rely on.
  if (auto checked = check_args(name, {{"label", ArgType::String, false}}, args); !checked) {
    return Error{checked.error()};
  }
  // Null arguments, a missing label and a null label each mean the calling window. A label that
  // matches no window is an error and does not fall back to the caller.
  if (args.is_null() || !args.contains("label") || args["label"].is_null()) return &caller;
  const std::string label = args["label"].get<std::string>();
  GtkShellWindow* window = host.find_window(label);
  if (!window) return Error{"no window labelled `" + label + "`"};
  return window;
}

// Two required numbers, such as x and y.
Result<std::pair<double, double>> number_pair(std::string_view name, const Json& args, std::string_view first,
                                              std::string_view second) {
  // The first number is checked first, so when both are missing the error names only the first.
  auto a = number_arg(name, args, first);
  if (!a) return Error{a.error()};
  auto b = number_arg(name, args, second);
  if (!b) return Error{b.error()};
  return std::pair{a.value(), b.value()};
}

// A command that acts on one window.
template <auto Op>
Result<Json> on_window(BuiltinHost& host, GtkShellWindow& caller, std::string_view name, const Json& args) {
  auto found = target(name, host, caller, args);
  if (!found) return Error{found.error()};
  // Op is a template argument, so each instantiation is an ordinary function that fits the Builtin
  // pointer type. It can dereference the window at once, since target gives either a window or an
  // error.
  return Op(*found.value());
}

// A command that answers from the application alone.
template <auto Op>
Result<Json> on_app(BuiltinHost& host, GtkShellWindow&, std::string_view, const Json&) {
  // The arguments are ignored and not checked, so extra keys cause no error.
  return Op(host);
}

// Registers with the caller's own bridge and takes no label: a page can listen only for itself.
// The number returned is the one event:unlisten expects back.
Result<Json> listen(BuiltinHost&, GtkShellWindow& caller, std::string_view name, const Json& args) {
  if (auto checked = check_args(name, {{"event", ArgType::String, true}}, args); !checked) {
    return Error{checked.error()};
  }
  return Json(caller.bridge().add_listener(args["event"].get<std::string>()));
}

Result<Json> unlisten(BuiltinHost&, GtkShellWindow& caller, std::string_view name, const Json& args) {
  auto id = number_arg(name, args, "id");
  if (!id) return Error{id.error()};
  // The id is looked up in the caller's bridge, where event:listen registered it. The reply is
  // null either way, so it does not tell whether the id matched a listener.
  caller.bridge().remove_listener(static_cast<std::int64_t>(id.value()));
  return Json(nullptr);
}

Result<Json> emit_all(BuiltinHost& host, GtkShellWindow&, std::string_view name, const Json& args) {
  if (auto checked = check_args(name, {{"event", ArgType::String, true}}, args); !checked) {
    return Error{checked.error()};
  }
  // The check above must come first: value() throws on anything but an object, and requiring event
  // also rules out null arguments. A missing payload goes out as JSON null.
  host.emit(args["event"].get<std::string>(), payload_text(args.value("payload", Json())), {});
  return Json(nullptr);
}

// Unlike the window commands, this one requires its target and has no default to the caller.
// emit_to returns nothing, so the page is not told whether a window has that label.
Result<Json> emit_one(BuiltinHost& host, GtkShellWindow&, std::string_view name, const Json& args) {
  if (auto checked = check_args(name, {{"target", ArgType::String, true}, {"event", ArgType::String, true}}, args);
      !checked) {
    return Error{checked.error()};
  }
  host.emit_to(args["target"].get<std::string>(), args["event"].get<std::string>(),
               payload_text(args.value("payload", Json())), {});
  return Json(nullptr);
}

Result<Json> window_list(BuiltinHost& host, GtkShellWindow&, std::string_view, const Json&) {
  // Starting from an explicit array makes an application without windows answer [], where a
  // default Json would give null.
  Json labels = Json::array();
  for (GtkShellWindow* window : host.windows()) labels.push_back(window->label());
  return labels;
}

Result<Json> monitor_from_point(BuiltinHost&, GtkShellWindow&, std::string_view name, const Json& args) {
  auto point = number_pair(name, args, "x", "y");
  if (!point) return Error{point.error()};
  return monitor_json(monitor_at(Point{point.value().first, point.value().second}));
}

Result<Json> set_position(BuiltinHost& host, GtkShellWindow& caller, std::string_view name, const Json& args) {
  auto found = target(name, host, caller, args);
  if (!found) return Error{found.error()};
  auto point = number_pair(name, args, "x", "y");
  if (!point) return Error{point.error()};
  const auto [x, y] = point.value();
  return result_json(found.value()->set_position(static_cast<int>(x), static_cast<int>(y)));
}

Result<Json> set_size(BuiltinHost& host, GtkShellWindow& caller, std::string_view name, const Json& args) {
  auto found = target(name, host, caller, args);
  if (!found) return Error{found.error()};
  auto size = number_pair(name, args, "width", "height");
  if (!size) return Error{size.error()};
  const auto [width, height] = size.value();
  return result_json(found.value()->set_size(static_cast<int>(width), static_cast<int>(height)));
}

using W = GtkShellWindow;
using H = BuiltinHost;

const std::pair<std::string_view, Builtin> kBuiltins[] = {
    {"app:name", on_app<[](H& h) { return Result<Json>(Json(h.config().product_name)); }>},
    {"app:version", on_app<[](H& h) { return Result<Json>(Json(h.config().version)); }>},
    {"app:identifier", on_app<[](H& h) { return Result<Json>(Json(h.config().identifier)); }>},
    {"app:framework_version", on_app<[](H&) {
       return Result<Json>(Json(std::to_string(webkit_get_major_version()) + "." +
                                std::to_string(webkit_get_minor_version()) + "." +
                                std::to_string(webkit_get_micro_version())));
     }>},
    {"app:supports_multiple_windows", on_app<[](H&) { return Result<Json>(Json(true)); }>},
    {"event:listen", listen},
    {"event:unlisten", unlisten},
    {"event:emit", emit_all},
    {"event:emit_to", emit_one},
    {"window:list", window_list},
    {"window:title", on_window<[](W& w) { return result_json(w.title()); }>},
    {"window:scale_factor", on_window<[](W& w) { return result_json(w.scale_factor()); }>},
    {"window:inner_position", on_window<[](W& w) { return result_json(w.inner_rect(), position_json); }>},
    {"window:outer_position", on_window<[](W& w) { return result_json(w.outer_rect(), position_json); }>},
    {"window:inner_size", on_window<[](W& w) { return result_json(w.inner_rect(), size_json); }>},
    {"window:outer_size", on_window<[](W& w) { return result_json(w.outer_rect(), size_json); }>},
    {"window:current_monitor", on_window<[](W& w) {
       return result_json(w.current_monitor(), [](const Monitor& m) { return monitor_json(m); });
     }>},
    {"window:primary_monitor", on_app<[](H&) { return Result<Json>(monitor_json(primary_monitor())); }>},
    {"window:monitor_from_point", monitor_from_point},
    {"window:cursor_position", on_app<[](H&) {
       const auto point = cursor_position();
       return Result<Json>(point ? Json{{"x", point->x}, {"y", point->y}} : Json(nullptr));
     }>},
    {"window:is_visible", on_window<[](W& w) { return result_json(w.is_visible()); }>},
    {"window:is_focused", on_window<[](W& w) { return result_json(w.is_focused()); }>},
    {"window:is_decorated", on_window<[](W& w) { return result_json(w.is_decorated()); }>},
    {"window:is_resizable", on_window<[](W& w) { return result_json(w.is_resizable()); }>},
    {"window:toggle_maximize", on_window<[](W& w) { return result_json(w.toggle_maximize()); }>},
    {"window:show", on_window<[](W& w) { return result_json(w.show()); }>},
    {"window:hide", on_window<[](W& w) { return result_json(w.hide()); }>},
    {"window:set_focus", on_window<[](W& w) { return result_json(w.set_focus()); }>},
    {"window:set_position", set_position},
    {"window:set_size", set_size},
    {"webview:list", window_list},
    {"webview:position", on_window<[](W& w) { return result_json(w.view_rect(), position_json); }>},
    {"webview:size", on_window<[](W& w) { return result_json(w.view_rect(), size_json); }>},
    {"webview:toggle_devtools", on_window<[](W& w) { return result_json(w.toggle_devtools()); }>},
};

}  // namespace

// The match is exact and case-sensitive. Callers must test for null before calling the result.
Builtin find_builtin(std::string_view name) {
  for (const auto& [builtin_name, builtin] : kBuiltins) {
    if (builtin_name == name) return builtin;
  }
  return nullptr;
}

}  // namespace vantorel::shell::gtk
