#include "shell/core/command_dispatch.h"

#include <exception>
#include <utility>

#include "shell/core/builtin_commands.h"
#include "shell/core/command_args.h"

namespace vantorel::shell::core {

namespace {

// A command's result as the page receives it: JSON text, or the error.
Result<PayloadText> reply_text(const Result<Json>& result) { return result.transform(payload_text); }

// A command's own failure, thrown or returned, always settles the page's call.
template <class F>
Result<Json> guarded(const std::string& name, F&& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    return Error{"command " + name + " failed: " + error.what()};
  } catch (...) {
    return Error{"command " + name + " failed"};
  }
}

}  // namespace

CommandDispatch::CommandDispatch(std::vector<Command> commands, Permits permits, Backend backend)
    : backend_(std::move(backend)), permits_(std::move(permits)) {
  for (Command& command : commands) {
    std::string name = command.name;
    commands_.emplace(std::move(name), std::move(command));
  }
}

void CommandDispatch::dispatch(const std::string& label, const std::string& name, const Json& args,
                               PageLink::Done done) {
  PageLink* caller = backend_.page(label);
  if (!caller) return done(Error{"command " + name + " refused: its window is gone"});
  if (auto found = commands_.find(name); found != commands_.end()) {
    return run(found->second, args, std::move(done));
  }
  // A built-in that is not granted to the window, or that the layer does not have, is refused alike.
  if (is_builtin_name(name)) {
    Builtin builtin = find_builtin(name);
    if (!builtin || !permits_ || !permits_(name, label)) {
      return done(Error{"command " + name + " is not allowed in window `" + label + "`"});
    }
    return done(reply_text(guarded(name, [&] { return builtin(*caller, name, args); })));
  }
  done(Error{"unknown command: " + name});
}

void CommandDispatch::run(const Command& command, const Json& args, PageLink::Done done) {
  if (auto checked = check_args(command.name, command.args, args); !checked) return done(Error{checked.error()});
  if (!command.run) return done(Error{"command " + command.name + " has nothing to run"});
  if (command.runs == Command::Runs::MainThread) {
    return done(reply_text(guarded(command.name, [&] { return command.run(args); })));
  }
  const bool started = pool_.run([post = backend_.post, name = command.name, run = command.run, args, done]() {
    // Converted here, so that a large reply costs the main loop nothing.
    Result<PayloadText> reply = reply_text(guarded(name, [&] { return run(args); }));
    post([done, reply = std::move(reply)] { done(reply); });
  });
  if (!started) done(Error{"command " + command.name + " refused: too many commands are running"});
}

}  // namespace vantorel::shell::core
