#pragma once

// Who holds the application id's name on the session bus, where a second launch finds the first.

#include <string>

namespace vantorel::shell::gtk {

// Whether the name `id` is held by a process that does not answer as an application of that id,
// so that a launch could neither hand over to it nor take the name. False without a session bus
// and when no one holds the name.
bool app_id_held_by_another_program(const std::string& id);

}  // namespace vantorel::shell::gtk
