#include "shell/gtk/tray/sni_item.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "shell/gtk/tray/bar_tint.h"
#include "shell/gtk/tray/icon_theme_dir.h"
#include "shell/gtk/tray/tray.h"
#include "shell/gtk/tray/tray_image.h"

namespace vantorel::shell::gtk {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// Panels draw tray icons at 22 px; 44 px serves scaled panels.
constexpr int kPixmapSizes[] = {22, 44};

GVariant* pixmap(const Image& image) {
  const std::vector<std::uint8_t> argb = to_argb32_network(image);
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", image.width, image.height, bytes);
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::string application_name(const TraySpec& spec) {
  const char* name = g_get_application_name();
  return name && *name ? name : spec.id;
}

// The image shown first, then the others the tray was told of.
std::vector<const Image*> all_images(const TraySpec& spec) {
  std::vector<const Image*> images{&spec.image};
  for (const Image& image : spec.images) images.push_back(&image);
  return images;
}

// Clicks closer together than this are one burst; the panel's own focus guard is as long.
constexpr std::chrono::milliseconds kClickSpacing{250};

// Registration retries start soon and slow down, but never wait so long that a watcher that has
// come up goes two seconds without the item.
constexpr guint kFirstRetryMs = 100;
constexpr guint kLongestRetryMs = 1000;

// How many names of the form <prefix>-<pid>-<n> are tried before giving up: another process may
// hold some of them.
constexpr int kNameAttempts = 100;

// Whether this connection now owns `name`, or the error of the bus.
Result<bool> request_name(GDBusConnection* bus, const std::string& name) {
  GError* error = nullptr;
  constexpr guint32 kDoNotQueue = 4;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    std::string text = "couldn't own the tray's bus name: " + std::string(error ? error->message : "unknown error");
    g_clear_error(&error);
    return Error{text};
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  constexpr guint32 kPrimaryOwner = 1;
  return result == kPrimaryOwner;
}

// The first free name of this process for an item.
Result<std::string> own_item_name(GDBusConnection* bus) {
  static std::atomic<int> count{0};
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = prefix + std::to_string(++count);
    auto owned = request_name(bus, name);
    if (!owned) return Error{owned.error()};
    if (owned.value()) return name;
  }
  return Error{"couldn't own the tray's bus name: " + prefix + "1 to " + std::to_string(count.load()) +
               " are all taken"};
}

}  // namespace

bool watcher_present(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

Result<std::unique_ptr<TrayIcon>> SniTray::create(GDBusConnection* bus, TraySpec spec) {
  std::unique_ptr<SniTray> tray(new SniTray(bus, std::move(spec)));
  return tray->export_objects().transform([&tray] { return std::unique_ptr<TrayIcon>(std::move(tray)); });
}

SniTray::SniTray(GDBusConnection* bus, TraySpec spec)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      spec_(std::move(spec)),
      tint_(bar_tint()),
      menu_(spec_.menu),
      popup_(menu_, [this](const std::string& id) { menu_chosen(id); }),
      activate_gate_(kClickSpacing),
      context_gate_(kClickSpacing) {
  menu_.set_on_change([this](std::size_t index) {
    if (exporter_) exporter_->item_changed(index);
    popup_.refresh(index);
  });
  std::vector<Drawing> drawings;
  std::vector<std::string> ids;
  for (const Image* image : all_images(spec_)) {
    const auto& drawing = image->drawing;
    if (!drawing || std::find(ids.begin(), ids.end(), drawing->id) != ids.end()) continue;
    drawings.push_back(*drawing);
    ids.push_back(drawing->id);
  }
  if (drawings.empty()) return;
  auto path = write_icon_theme(drawings, application_name(spec_), tint_);
  if (!path) return;
  theme_path_ = path.value();
  drawn_ = std::move(ids);
}

bool SniTray::drawn(std::string_view id) const { return std::find(drawn_.begin(), drawn_.end(), id) != drawn_.end(); }

Result<void> SniTray::export_objects() {
  auto exporter = DbusMenuExporter::create(bus_, kMenuPath, menu_, [this](const std::string& id) { menu_chosen(id); });
  if (!exporter) return Error{exporter.error()};
  exporter_ = std::move(exporter.value());

  static const GDBusInterfaceVTable vtable{&SniTray::on_method, &SniTray::on_get_property, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(bus_, kItemPath, interface_info(), &vtable, this, nullptr, &error);
  if (registration_ == 0) {
    std::string text = "couldn't export the tray icon: " + std::string(error ? error->message : "unknown error");
    g_clear_error(&error);
    return Error{text};
  }
  return own_item_name(bus_).transform([this](const std::string& name) {
    bus_name_ = name;
    // Called at once if the watcher is there, and again each time it comes back or changes hands.
    watch_ =
        g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &SniTray::on_watcher_appeared,
                                       &SniTray::on_watcher_vanished, this, nullptr);
  });
}

SniTray::~SniTray() {
  if (watch_) g_bus_unwatch_name(watch_);
  stop_registering();
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  exporter_.reset();
  if (!bus_name_.empty()) {
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
  }
  g_object_unref(bus_);
}

void SniTray::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  tray->retry_delay_ms_ = kFirstRetryMs;
  tray->register_with_watcher();
}

void SniTray::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<SniTray*>(self)->stop_registering();
}

void SniTray::register_with_watcher() {
  stop_registering();
  registering_ = g_cancellable_new();
  constexpr int kCallTimeoutMs = 5000;
  g_dbus_connection_call(bus_, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                         registering_, &SniTray::on_registered, this);
}

void SniTray::stop_registering() {
  if (registering_) {
    g_cancellable_cancel(registering_);
    g_clear_object(&registering_);
  }
  if (retry_) g_source_remove(retry_);
  retry_ = 0;
}

void SniTray::on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  const bool registered = reply != nullptr;
  if (reply) g_variant_unref(reply);
  // A cancelled call belongs to a registration given up, perhaps by a tray that is gone.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;
  auto* tray = static_cast<SniTray*>(self);
  g_clear_object(&tray->registering_);
  if (registered) return;
  tray->retry_ = g_timeout_add(tray->retry_delay_ms_, &SniTray::on_retry, tray);
  tray->retry_delay_ms_ = std::min(tray->retry_delay_ms_ * 2, kLongestRetryMs);
}

gboolean SniTray::on_retry(gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  tray->retry_ = 0;
  tray->register_with_watcher();
  return G_SOURCE_REMOVE;
}

void SniTray::menu_chosen(const std::string& id) {
  if (!spec_.on_menu) return;
  auto gate = menu_gates_.try_emplace(id, kClickSpacing).first;
  gate->second.offer([this, id] { spec_.on_menu(id); });
}

GVariant* SniTray::icon_pixmaps() const {
  const Image shown = as_shown(spec_.image, spec_.is_template, tint_);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kPixmapSizes) {
    const Image scaled = shown.width == size && shown.height == size ? shown : resample(shown, size, size);
    g_variant_builder_add_value(&builder, pixmap(scaled));
  }
  return g_variant_builder_end(&builder);
}

std::string SniTray::icon_name() const {
  const auto& drawing = spec_.image.drawing;
  return drawing && drawn(drawing->id) ? theme_icon_name(application_name(spec_), *drawing) : std::string();
}

GVariant* SniTray::property(const char* name) const {
  const std::string_view asked(name);
  if (asked == "Category") return g_variant_new_string("ApplicationStatus");
  if (asked == "Id") return g_variant_new_string(application_name(spec_).c_str());
  if (asked == "Title") {
    return g_variant_new_string(spec_.title.empty() ? application_name(spec_).c_str() : spec_.title.c_str());
  }
  if (asked == "Status") return g_variant_new_string(needs_attention_ ? "NeedsAttention" : "Active");
  if (asked == "WindowId") return g_variant_new_int32(0);
  if (asked == "IconPixmap") return icon_pixmaps();
  // A host that draws the attention icon in place of the icon draws the same one.
  if (asked == "AttentionIconPixmap") return icon_pixmaps();
  if (asked == "AttentionIconName") return g_variant_new_string(icon_name().c_str());
  if (asked == "OverlayIconPixmap") return empty_pixmaps();
  if (asked == "IconThemePath") return g_variant_new_string(theme_path_.c_str());
  if (asked == "IconName") return g_variant_new_string(icon_name().c_str());
  if (asked == "OverlayIconName" || asked == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (asked == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), spec_.tooltip.c_str(), "");
  }
  if (asked == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (asked == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

GVariant* SniTray::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                   GError** error, gpointer self) {
  GVariant* value = static_cast<SniTray*>(self)->property(name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property %s", name);
  return value;
}

void SniTray::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  const std::string_view name(method);
  gint32 x = 0;
  gint32 y = 0;
  if (name == "Activate" || name == "ContextMenu" || name == "SecondaryActivate") {
    g_variant_get(parameters, "(ii)", &x, &y);
  }
  // Answered first: the handlers may take their time, and the host must not wait for them.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    tray->activate_gate_.offer([tray, x, y] { tray->click(TrayClick::Button::Left, x, y); });
  } else if (name == "ContextMenu") {
    tray->context_gate_.offer([tray, x, y] {
      tray->click(TrayClick::Button::Right, x, y);
      tray->popup_.popup();
    });
  }
}

void SniTray::click(TrayClick::Button button, int x, int y) {
  // The protocol reports only the point of a finished click.
  if (spec_.on_click) spec_.on_click(click_at(button, Rect{x, y, 0, 0}));
}

void SniTray::signal(const char* name, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, name, parameters, nullptr);
}

void SniTray::set_image(const Image& image) {
  if (!image_problem(image).empty()) return;
  spec_.image = image;
  signal("NewIcon");
  signal("NewAttentionIcon");
}

void SniTray::set_template(bool is_template) {
  if (spec_.is_template == is_template) return;
  spec_.is_template = is_template;
  signal("NewIcon");
}

void SniTray::set_needs_attention(bool needs_attention) {
  if (needs_attention_ == needs_attention) return;
  needs_attention_ = needs_attention;
  signal("NewStatus", g_variant_new("(s)", needs_attention ? "NeedsAttention" : "Active"));
}

void SniTray::set_tooltip(const std::string& text) {
  if (spec_.tooltip == text) return;
  spec_.tooltip = text;
  signal("NewToolTip");
}

}  // namespace vantorel::shell::gtk
