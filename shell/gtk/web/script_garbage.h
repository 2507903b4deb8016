#pragma once

// How much garbage the pages' scripts may leave before the engine collects it. The engine collects
// only as scripts allocate, by default once they have allocated 32 MiB since the last collection, so
// a page that goes quiet keeps whatever garbage it had made by then for as long as it stays quiet:
// the overlay, once the hand has hidden, kept up to that much for good. With a small budget a
// collection of these pages' small heaps (about 2 ms) comes every few seconds while a page works,
// and none while every page is quiet.

#include <cstddef>

namespace vantorel::shell::gtk {

// Bytes a web process's scripts allocate between two collections, at least.
inline constexpr std::size_t kScriptGarbageBudget = 2 * 1024 * 1024;

// The environment variable through which the web processes started from now on take the budget
// (the engine reads its options from such variables as it starts).
inline constexpr const char* kScriptGarbageVariable = "JSC_largeHeapSize";

// Gives the web processes started from now on the budget, unless the environment sets one already.
// Before any other thread may read the environment.
void bound_script_garbage();

}  // namespace vantorel::shell::gtk
