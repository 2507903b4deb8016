#include "app/application.h"

#include <system_error>
#include <thread>

#include "app/first_run.h"
#include "app/tray_icons.h"
#include "app/tray_menu.h"
#include "app/tray_status.h"
#include "base/error_line.h"
#include "config/config.h"
#include "daemon/daemon_shutdown.h"
#include "daemon/page_commands.h"
#include "daemon/start_problem.h"
#include "daemon/status_poller.h"
#include "daemon/supervisor.h"
#include "daemon/vord_client.h"
#include "overlay/overlay_window.h"
#include "overlay/pointer_feed.h"

namespace vantorel::app {

shell::Hooks Application::hooks() {
  shell::Hooks hooks;
  hooks.commands = daemon::page_commands({
      .request =
          [](std::string_view method, std::string_view path, const std::optional<nlohmann::json>& body) {
            return daemon::VordClient::request(method, path, body);
          },
      .apply_status =
          [this](const nlohmann::json& record) {
            if (auto* app = app_.load()) apply_status(*app, ui_, record);
          },
      .autostart = [this]() -> shell::Autostart* {
        auto* app = app_.load();
        return app ? &app->autostart() : nullptr;
      },
      .quit =
          [this] {
            if (auto* app = app_.load()) app->exit(0);
          },
  });
  hooks.setup = [this](shell::App& app) { return setup(app); };
  hooks.on_event = [this](shell::App& app, shell::RunEvent event) { on_event(app, event); };
  return hooks;
}

Result<void> Application::setup(shell::App& app) {
  return create_tray(app).and_then([this, &app] {
    ui_.state_shown = [this, &app](const std::string& state) { control_notice_.show_state(app, state); };
    panel_.attach_hiding(app);
    const bool first = first_launch(daemon::data_dir());
    enable_login_item_on_first_run(app.autostart(), daemon::data_dir());
    control_notice_.set_hand_shown(overlay::OverlayWindow::setup(app));
    app_.store(&app);
    if (first) welcome(app);
    return start_background_threads(app);
  });
}

Result<void> Application::create_tray(shell::App& app) {
  return app
      .create_tray({
          .id = kTrayId,
          .image = tray_icon_default(),
          .images = tray_icon_images(),
          .is_template = true,
          .tooltip = std::string(config::kProductName),
          .title = "",
          .menu = tray_menu_entries(),
          .on_menu = [this, &app](const std::string& id) { on_menu(app, id); },
          .on_click = [this, &app](const shell::TrayClick& click) { on_tray(app, click); },
      })
      .transform([this](shell::TrayIcon* tray) {
        ui_.status_item = tray->menu_item(kStatusItem);
        ui_.stop_item = tray->menu_item(kStopItem);
      });
}

void Application::welcome(shell::App& app) {
  panel_.reopen(app);
  if (app.tray_host_present()) return;
  app.notifier().notify({
      .summary = std::string(config::kProductName) + " is running",
      .body = "This desktop has no tray to show its icon. On GNOME, install the AppIndicator extension "
              "(gnome-shell-extension-appindicator). Launch " +
              std::string(config::kProductName) + " again to open its panel.",
  });
}

Result<void> Application::start_background_threads(shell::App& app) {
  try {
    std::thread([this, &app] {
      daemon::DaemonSupervisor supervisor(vord_, [&app] { app.restart(); });
      supervisor.run();
    }).detach();
    std::thread([this, &app] {
      daemon::StatusPoller poller([this, &app](const nlohmann::json& record) {
        apply_status(app, ui_, daemon::status_with_problem(record, vord_.start_problem.current()));
      });
      poller.run();
    }).detach();
    std::thread([&app] { overlay::PointerFeed::run_for_good(app); }).detach();
  } catch (const std::system_error& error) {
    return Error{std::string("failed to spawn thread: ") + error.what()};
  }
  return {};
}

void Application::on_event(shell::App& app, shell::RunEvent event) {
  switch (event) {
    case shell::RunEvent::Exit:
      // The supervisor thread shares this vord_ and is not joined here, so it may still be running
      // during the shutdown.
      daemon::shutdown_daemon(vord_);
      break;
    case shell::RunEvent::Reopen:
      panel_.reopen(app);
      break;
  }
}

void Application::on_menu(shell::App& app, const std::string& id) {
  if (id == kStopItem) {
    stop_everything(app);
  } else if (id == kOpenItem) {
    panel_.toggle(app);
  } else if (id == kQuitItem) {
    app.exit(0);
  }
}

void Application::on_tray(shell::App& app, const shell::TrayClick& click) {
  tray_position_.record(click);
  if (click.button == shell::TrayClick::Button::Left) panel_.toggle(app);
}

void Application::stop_everything(shell::App& app) {
  // One stop at a time: a daemon that takes its time gets one request, however often the item is
  // chosen meanwhile, and the tray follows its reply.
  if (stopping_.exchange(true)) return;
  // Off the main loop, so a daemon that takes its time never freezes the tray or the panel.
  try {
    std::thread([this, &app] {
      auto reply = daemon::VordClient::request("POST", "/stop-all");
      if (reply.ok()) apply_status(app, ui_, reply.value());
      stopping_.store(false);
    }).detach();
  } catch (const std::system_error& error) {
    stopping_.store(false);
    write_error_line(std::string("couldn't ask vord to stop everything: ") + error.what());
  }
}

}  // namespace vantorel::app
