#pragma once

// The message by which the application asks a page's web process to collect the page's script
// garbage now (shell/gtk/web/hidden_page_memory.h sends it, shell/gtk/web/process/ answers it).

namespace vantorel::shell::gtk {

inline constexpr const char* kReleasePageMemory = "release-page-memory";

}  // namespace vantorel::shell::gtk
