#pragma once

// Desktop notifications through the session's notification service (org.freedesktop.Notifications
// over GDBus). Calls never wait for the service; without one, a notification is dropped.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

class DesktopNotifier final : public Notifier {
 public:
  // `app_name` and `desktop_entry` name the sender towards the service. Main thread only.
  DesktopNotifier(std::string app_name, std::string desktop_entry);
  ~DesktopNotifier() override;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  void notify(Notification notification) override;

  struct Shown;

 private:
  bool connect();

  std::string app_name_;
  std::string desktop_entry_;
  GDBusConnection* bus_ = nullptr;
  guint action_signal_ = 0;
  guint closed_signal_ = 0;
  // Shared with replies still on their way, which find it gone once the notifier is.
  std::shared_ptr<Shown> shown_;
};

}  // namespace vantorel::shell::gtk
