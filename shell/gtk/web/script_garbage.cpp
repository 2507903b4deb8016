#include "shell/gtk/web/script_garbage.h"

#include <string>

#include <glib.h>

namespace vantorel::shell::gtk {

void bound_script_garbage() { g_setenv(kScriptGarbageVariable, std::to_string(kScriptGarbageBudget).c_str(), FALSE); }

}  // namespace vantorel::shell::gtk
