#include "shell/gtk/app/gtk_app.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "shell/core/command_dispatch.h"
#include "shell/core/notice.h"
#include "shell/core/page_names.h"
#include "shell/core/restart_backoff.h"
#include "shell/gtk/app/app_id_owner.h"
#include "shell/gtk/app/desktop_notifier.h"
#include "shell/gtk/app/display_loss.h"
#include "shell/gtk/app/display_open.h"
#include "shell/gtk/app/main_queue.h"
#include "shell/gtk/tray/pixbuf.h"
#include "shell/gtk/tray/tray.h"
#include "shell/gtk/web/app_scheme.h"
#include "shell/gtk/window/gtk_window.h"
#include "shell/gtk/window/monitors.h"
#include "shell/gtk/window/windowing.h"
#include "shell/linux/autostart_xdg.h"
#include "shell/linux/exec_hygiene.h"
#include "shell/linux/program_path.h"
#include "shell/linux/time_locale.h"

namespace vantorel::shell::gtk {

namespace {

void report_quit_during_restart() { core::notice("asked to quit while restarting; not starting again"); }

void set_default_icon(const AppConfig& config) {
  GdkPixbuf* icon = new_pixbuf(config.icon);
  if (!icon) return;
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

class GtkShellApp final : public App {
 public:
  GtkShellApp(const AppConfig& config, Hooks hooks)
      : config_(config),
        hooks_(std::move(hooks)),
        queue_(MainQueue::create()),
        program_(linux_os::resolve_program_path()),
        argv0_(linux_os::own_argv0()),
        names_(core::page_names(config)),
        restarts_(core::take_restart_history(config.restart_variable)),
        autostart_(config.product_name, program_ ? std::optional(program_->public_name) : std::nullopt),
        notifier_(config.product_name, config.identifier),
        dispatch_(std::move(hooks_.commands), config.permits,
                  {.post = [queue = queue_](std::function<void()> task) { queue->post(std::move(task)); },
                   .page = [this](std::string_view label) -> core::PageLink* {
                     GtkShellWindow* window = find_window(label);
                     return window ? &window->page_link() : nullptr;
                   }}) {}

  Result<int> run();

  // App
  void post(std::function<void()> task) override { queue_->post(std::move(task)); }
  using App::emit;
  using App::emit_to;
  void emit(const std::string& event, PayloadText payload, EventOptions options) override;
  void emit_to(const std::string& label, const std::string& event, PayloadText payload, EventOptions options) override;
  void exit(int code) override {
    post([this, code] { begin_exit(code); });
  }
  void restart() override {
    post([this] { schedule_restart(); });
  }
  Window* window(std::string_view label) override { return find_window(label); }
  std::optional<Point> cursor_position() override { return gtk::cursor_position(); }
  std::optional<Monitor> primary_monitor() override { return gtk::primary_monitor(); }
  std::vector<Monitor> monitors() override { return gtk::all_monitors(); }
  Result<TrayIcon*> create_tray(TraySpec spec) override;
  TrayIcon* tray(std::string_view id) override;
  bool tray_host_present() override { return gtk::tray_host_present(); }
  Autostart& autostart() override { return autostart_; }
  Notifier& notifier() override { return notifier_; }

 private:
  GtkShellWindow* find_window(std::string_view label);
  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  static void on_shutdown(GApplication*, gpointer self);
  static gboolean on_signal(gpointer self);

  void build_windows();
  void begin_exit(int code);
  void schedule_restart();
  void deliver(const std::string* label, const std::string& event, const PayloadText& payload, EventOptions options);
  void release_app_name();
  Result<int> re_exec();

  AppConfig config_;
  Hooks hooks_;
  std::shared_ptr<MainQueue> queue_;
  // Found at start: after an upgrade the running image is the old, deleted file.
  std::optional<linux_os::ProgramPath> program_;
  // Given again to the next image, which may have to be started as /proc/self/exe.
  std::string argv0_;
  const core::PageNames names_;
  std::optional<core::RestartHistory> restarts_;
  linux_os::XdgAutostart autostart_;
  DesktopNotifier notifier_;
  core::CommandDispatch dispatch_;
  GtkApplication* application_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<core::PayloadStore> payloads_ = std::make_shared<core::PayloadStore>();
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  std::vector<std::pair<std::string, std::unique_ptr<TrayIcon>>> trays_;
  bool started_ = false;
  bool activated_ = false;
  bool exiting_ = false;
  bool restart_ = false;
  bool restart_pending_ = false;
  int exit_code_ = 0;
  std::optional<std::string> fatal_;
};

Result<int> GtkShellApp::run() {
  // The image before this one was restarting when a quit was asked: it has stopped the daemon
  // already, and nothing is to start again.
  if (linux_os::quit_signal_pending()) {
    report_quit_during_restart();
    return 0;
  }
  // The name task lists and pgrep go by, which an exec of /proc/self/exe would turn into "exe".
  if (const std::string name = std::filesystem::path(argv0_).filename(); !name.empty()) {
    ::prctl(PR_SET_NAME, name.substr(0, 15).c_str());
  }
  // Names the tray item and the windows towards the desktop.
  g_set_application_name(config_.product_name.c_str());
  auto display = open_display();
  if (!display) return Error{display.error()};
  use_windowing(display.value());
  // A lost display ends the application through its exit hook like any other way of quitting.
  on_display_loss([this] {
    if (exiting_ || !hooks_.on_event) return;
    exiting_ = true;
    hooks_.on_event(*this, RunEvent::Exit);
  });
  if (!g_application_id_is_valid(config_.identifier.c_str())) {
    return Error{"invalid application identifier `" + config_.identifier + "`"};
  }
  // A launch could neither hand over to a holder of the id that is not this application, nor own it.
  GApplicationFlags flags = G_APPLICATION_DEFAULT_FLAGS;
  if (app_id_held_by_another_program(config_.identifier)) {
    core::notice("another program holds the bus name " + config_.identifier +
                 "; running without the single-instance check");
    flags = G_APPLICATION_NON_UNIQUE;
  }
  application_ = gtk_application_new(config_.identifier.c_str(), flags);
  g_signal_connect(application_, "startup", G_CALLBACK(&GtkShellApp::on_startup), this);
  g_signal_connect(application_, "activate", G_CALLBACK(&GtkShellApp::on_activate), this);
  g_signal_connect(application_, "shutdown", G_CALLBACK(&GtkShellApp::on_shutdown), this);
  const int status = g_application_run(G_APPLICATION(application_), 0, nullptr);

  trays_.clear();
  windows_.clear();
  queue_->close();
  g_object_unref(application_);
  if (context_) g_object_unref(context_);
  if (settings_) g_object_unref(settings_);

  if (fatal_) return Error{*fatal_};
  // Without a start-up of its own, this launch handed over to the one already running.
  if (!started_) return status;
  if (restart_) return re_exec();
  return exit_code_;
}

void GtkShellApp::on_startup(GApplication* application, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  app->started_ = true;
  // No window belongs to the application object, so it would otherwise end at once.
  g_application_hold(application);
  for (int signal : linux_os::kQuitSignals) g_unix_signal_add(signal, &GtkShellApp::on_signal, app);
  // Held across the exec of a restart; one that came meanwhile is handled now, as a quit.
  linux_os::release_quit_signals();
  set_default_icon(app->config_);
  app->build_windows();
}

void GtkShellApp::on_activate(GApplication*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // The first activation is this launch; any later one is another launch handing over.
  if (app->activated_) {
    if (app->hooks_.on_event && !app->exiting_) app->hooks_.on_event(*app, RunEvent::Reopen);
    return;
  }
  app->activated_ = true;
  if (!app->hooks_.setup) return;
  auto ready = app->hooks_.setup(*app);
  if (!ready) {
    app->fatal_ = ready.error();
    app->exiting_ = true;
    g_application_quit(G_APPLICATION(app->application_));
  }
}

void GtkShellApp::on_shutdown(GApplication*, gpointer self) {
  // Still registered here; once the run has ended the bus connection is no longer ours to use.
  auto* app = static_cast<GtkShellApp*>(self);
  if (app->restart_) app->release_app_name();
}

gboolean GtkShellApp::on_signal(gpointer self) {
  // A logout or a kill ends the application through the same path as quitting.
  static_cast<GtkShellApp*>(self)->begin_exit(0);
  return G_SOURCE_CONTINUE;
}

void GtkShellApp::build_windows() {
  context_ = webkit_web_context_new_ephemeral();
  register_app_scheme(context_, names_.scheme, config_.serve_asset, payloads_);
  // The part of each web process that gives back a hidden page's garbage lives beside the program,
  // in the build as when installed.
  if (program_) {
    const std::string part = (program_->real.parent_path() / "web-process").string();
    webkit_web_context_set_web_extensions_directory(context_, part.c_str());
  }
  // The pages' clock times and dates follow the locale set for times, as the desktop's clock does;
  // the engine would take the one for messages.
  const std::string time_locale =
      linux_os::time_locale_tag(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
  if (!time_locale.empty()) {
    const char* languages[] = {time_locale.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context_, languages);
  }
  // Configured before the first view exists: changing a related view's settings later takes down the
  // shared web process. Unaccelerated views cost the least memory and CPU, and draw at once.
  settings_ = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  ViewEnvironment environment{context_, settings_, nullptr, payloads_, names_};
  for (const WindowDefinition& definition : config_.windows) {
    const std::string label = definition.label;
    auto on_call = [this, label](const std::string& name, const Json& args, core::PageLink::Done done) {
      dispatch_.dispatch(label, name, args, std::move(done));
    };
    windows_.push_back(std::make_unique<GtkShellWindow>(definition, environment, std::move(on_call)));
    if (!environment.related) environment.related = windows_.back()->web_view();
  }
}

void GtkShellApp::begin_exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  if (hooks_.on_event) hooks_.on_event(*this, RunEvent::Exit);
  g_application_quit(G_APPLICATION(application_));
}

void GtkShellApp::schedule_restart() {
  if (exiting_ || restart_pending_) return;
  restarts_ = core::next_restart(restarts_, core::steady_now());
  const auto delay = core::restart_delay(*restarts_);
  auto restart = [](gpointer self) {
    auto* app = static_cast<GtkShellApp*>(self);
    app->restart_pending_ = false;
    if (app->exiting_) return G_SOURCE_REMOVE;
    app->restart_ = true;
    // The main loop stops handling signals from here on; a quit asked from now on must not be lost.
    linux_os::catch_quit_signals();
    app->begin_exit(0);
    return G_SOURCE_REMOVE;
  };
  restart_pending_ = true;
  if (delay.count() == 0) {
    restart(this);
  } else {
    g_timeout_add(static_cast<guint>(delay.count()), restart, this);
  }
}

void GtkShellApp::emit(const std::string& event, PayloadText payload, EventOptions options) {
  post([this, event, payload = std::move(payload), options] { deliver(nullptr, event, payload, options); });
}

void GtkShellApp::emit_to(const std::string& label, const std::string& event, PayloadText payload,
                          EventOptions options) {
  post([this, label, event, payload = std::move(payload), options] { deliver(&label, event, payload, options); });
}

void GtkShellApp::deliver(const std::string* label, const std::string& event, const PayloadText& payload,
                          EventOptions options) {
  for (auto& window : windows_) {
    if (!label || window->label() == *label) window->page_link().send(event, payload, options);
  }
}

GtkShellWindow* GtkShellApp::find_window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

Result<TrayIcon*> GtkShellApp::create_tray(TraySpec spec) {
  if (tray(spec.id)) return Error{"a tray icon with id `" + spec.id + "` exists already"};
  std::string id = spec.id;
  return create_tray_icon(std::move(spec)).transform([this, &id](std::unique_ptr<TrayIcon> icon) {
    TrayIcon* created = icon.get();
    trays_.emplace_back(std::move(id), std::move(icon));
    return created;
  });
}

TrayIcon* GtkShellApp::tray(std::string_view id) {
  for (auto& [tray_id, icon] : trays_) {
    if (tray_id == id) return icon.get();
  }
  return nullptr;
}

void GtkShellApp::release_app_name() {
  // The new process image must find the name free, or it would hand over to this dying one.
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
  if (!bus) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", config_.identifier.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

Result<int> GtkShellApp::re_exec() {
  // The windows and the web context are gone by now; their helper processes are this image's
  // children, which the new image would never reap.
  linux_os::end_children(std::chrono::seconds(2));
  linux_os::close_on_exec_from(3);
  // A quit asked from here on stays pending for the new image; one asked before cancels the restart.
  linux_os::hold_quit_signals();
  if (linux_os::quit_caught()) {
    report_quit_during_restart();
    return 0;
  }
  std::vector<std::string> variables =
      linux_os::environment_with(environ, config_.restart_variable, core::encode_history(*restarts_));
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  std::string program;
  if (auto installed = program_ ? linux_os::program_to_restart(*program_) : std::nullopt) {
    program = installed->string();
  } else {
    // Nothing new to start: run this image again, which is at least the program that ran so far.
    program = "/proc/self/exe";
    core::notice((program_ ? program_->real.string() : std::string("the program's own executable")) +
                 " is gone; restarting the running program instead");
  }
  std::string name = argv0_.empty() ? program : argv0_;
  char* argv[] = {name.data(), nullptr};
  execve(program.c_str(), argv, environment.data());
  return Error{std::string("couldn't restart ") + program + ": " + std::strerror(errno)};
}

}  // namespace

Result<int> run(const AppConfig& config, Hooks hooks) {
  core::set_notice_name(config.product_name);
  // Background threads keep using the application until the process ends, so it is never freed.
  auto* app = new GtkShellApp(config, std::move(hooks));
  return app->run();
}

void run_to_exit(const AppConfig& config, Hooks hooks) {
  auto exit_code = run(config, std::move(hooks));
  int status = 0;
  if (exit_code) {
    status = exit_code.value();
  } else {
    std::fprintf(stderr, "%s couldn't start: %s\n", config.product_name.c_str(), exit_code.error().c_str());
    status = 1;
  }
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vantorel::shell::gtk
