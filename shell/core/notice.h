#pragma once

// The platform layer's lines for whoever reads the program's standard error, each named for the
// application ("<name>: <text>") and written with one system call, so lines of several threads
// never interleave.

#include <string>
#include <string_view>

namespace vantorel::shell::core {

// Once, as the application starts and before any other thread may write a notice.
void set_notice_name(std::string name);

// Any thread.
void notice(std::string_view text);

}  // namespace vantorel::shell::core
