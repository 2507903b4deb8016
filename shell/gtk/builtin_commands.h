#pragma once

// The layer's own commands that pages may call, named "<group>:<op>". Whether a page may call one
// is the configuration's grant decision; this table only says what each one does. Main thread.

#include <string_view>
#include <vector>

#include "shell/gtk/gtk_window.h"
#include "shell/shell.h"

namespace vantorel::shell::gtk {

// What the built-in commands reach of the application.
class BuiltinHost {
 public:
  virtual ~BuiltinHost() = default;
  virtual const AppConfig& config() const = 0;
  virtual GtkShellWindow* find_window(std::string_view label) = 0;
  virtual std::vector<GtkShellWindow*> windows() = 0;
  virtual void emit(const std::string& event, PayloadText payload, EventOptions options) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, PayloadText payload,
                       EventOptions options) = 0;
};

using Builtin = Result<Json> (*)(BuiltinHost& host, GtkShellWindow& caller, std::string_view name,
                                 const Json& args);

// The command of this name, or null when the layer has none.
Builtin find_builtin(std::string_view name);

}  // namespace vantorel::shell::gtk
