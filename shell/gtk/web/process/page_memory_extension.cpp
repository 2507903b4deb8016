// Runs inside each web process of the application's views. The engine collects a page's script
// garbage only as scripts allocate more, so a page that has gone quiet keeps what it last left for
// as long as it stays quiet: tens of MiB after the agent's hand has moved for a while. Asked by the
// application (and by nothing a page can send), the page's garbage is collected at once, and the
// process then gives back what the engine would under memory pressure: caches, compiled code and
// the allocators' free pages.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include "shell/gtk/web/page_memory_message.h"

namespace {

using Collect = void (*)(JSContextRef);

// The engine's public call only hastens a later collection, which a quiet page never reaches; its
// synchronous one is exported but not declared, so it is looked up, and the public one stands in
// for an engine without it.
Collect full_collection() {
  static const Collect found =
      reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return found ? found : &JSGarbageCollect;
}

// The engine's own relief from memory pressure, exported for its other libraries but not declared:
// a member function, called with its object first. Where the engine has none under these names,
// the collection alone is done.
struct PressureHandler;
using Singleton = PressureHandler* (*)();
using ReleaseMemory = void (*)(PressureHandler*, bool critical, bool synchronous);

void release_as_under_pressure() {
  static const auto singleton =
      reinterpret_cast<Singleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
  static const auto release = reinterpret_cast<ReleaseMemory>(
      dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
  if (singleton && release) release(singleton(), true, true);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), vantorel::shell::gtk::kReleasePageMemory) != 0) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The only way to the page's script context that the collection takes.
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) full_collection()(context);
  release_as_under_pressure();
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
