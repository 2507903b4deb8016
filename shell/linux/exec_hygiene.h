#pragma once

// Leaving nothing behind when this process image is replaced by a new one: the new image inherits
// every descriptor not marked close-on-exec and every child, which it would never close or reap.

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vantorel::shell::linux_os {

// Marks every descriptor from `lowest` up close-on-exec; they stay usable until the exec.
void close_on_exec_from(int lowest);

// Asks every child to end (SIGTERM), waits up to `grace` for them, kills what is left and reaps
// all of them.
void end_children(std::chrono::milliseconds grace);

// The signals that ask the application to quit: its main loop handles these, and a restart keeps
// exactly these for the next image.
inline constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The quit signals while a restart is under way, when the main loop that handles them has ended or
// is about to. From catch_quit_signals on, whichever thread one reaches notes it in a flag and
// hands it on to the thread that called it. Once that thread holds them, they stay blocked and
// pending there, and its exec keeps them so for the new image, whose default action would
// otherwise end it before it could quit cleanly.
void catch_quit_signals();
bool quit_caught();
void hold_quit_signals();
// In a new image: whether a quit signal came while the one before was restarting.
bool quit_signal_pending();
// Unblocks the quit signals in the calling thread, once their handlers are in place.
void release_quit_signals();

// `environment` with `name` set to `value`, as the texts of an exec's environment: built aside, as
// changing this process's own environment would race the threads that read it.
std::vector<std::string> environment_with(char* const* environment, std::string_view name, std::string_view value);

// The first argument this process was started with; empty when it cannot be read.
std::string own_argv0();

}  // namespace vantorel::shell::linux_os
