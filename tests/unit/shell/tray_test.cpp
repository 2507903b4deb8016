// The StatusNotifierItem read back over a private session bus, with a watcher exported here: its
// registration, properties, menu and clicks as a tray host sees them.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "shell/gtk/tray.h"

namespace vantorel::shell {
namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description, so the method must be declared here for
// on_register to be called.
constexpr char kWatcherXml[] = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)XML";

// Has to run on the main thread, since the tray item and the watcher are both served from the
// default main context. The condition is tested before the clock, so one that already holds
// succeeds even with no time left. The short sleep when nothing was dispatched keeps the loop from
// spinning.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A tray host's side of the bus: its own connection, a watcher that records registrations, and
// calls made off the main thread so the item (served by the main loop) can answer them.
class Host {
 public:
  Host() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A private connection gives the host a bus name of its own, so the item sees it as another
    // program. The message bus flag makes GDBus introduce itself to the bus, without which no name
    // could be requested.
    bus_ = g_dbus_connection_new_for_address_sync(
        address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{&Host::on_register, nullptr, nullptr, {}};
    // The object's address goes along as user data, so the Host must stay where it is while calls
    // can arrive. They are dispatched by the main context, so registrations appear only while it
    // is being pumped.
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
  }
  ~Host() {
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
  }

  bool connected() const { return bus_ != nullptr; }
  void own_watcher_name() { bus_call("RequestName", g_variant_new("(su)", kWatcher, 4u)); }
  void drop_watcher_name() { bus_call("ReleaseName", g_variant_new("(s)", kWatcher)); }

  // Returns a reply the caller must release, or null when the call fails. A blocking call on the
  // main thread would stop the loop that has to answer it, so it is made on a second thread while
  // this one pumps. The call gives up after 5 seconds and the pump after 20, so join does not wait
  // long.
  GVariant* call(const std::string& service, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    GVariant* reply = nullptr;
    std::atomic<bool> done{false};
    std::thread caller([&] {
      // The reply is stored before the flag is set and read only after join, so the two threads do
      // not race for it.
      reply = g_dbus_connection_call_sync(bus_, service.c_str(), path, interface, method, parameters, nullptr,
                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      done = true;
    });
    pump_until([&] { return done.load(); });
    caller.join();
    return reply;
  }

  // The reply wraps the value in a variant; the caller gets a reference to the value itself and
  // must release it, or null on failure.
  GVariant* property(const std::string& service, const char* name) {
    GVariant* reply = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::vector<std::string> registered;

 private:
  void bus_call(const char* method, GVariant* parameters) {
    // May block the main thread, because the bus daemon answers this and not the main loop.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }

  static void on_register(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self) {
    const char* service = nullptr;
    // The string is borrowed from the parameters, so the list keeps its own copy.
    g_variant_get(parameters, "(&s)", &service);
    static_cast<Host*>(self)->registered.emplace_back(service);
    // An empty reply is still needed; without it the registering side would wait until its call
    // times out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
};

// A 44 x 44 image whose top-left pixel is the given colour and the rest transparent.
Image image_with_corner(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Image image{44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0), {}};
  image.rgba[0] = r;
  image.rgba[1] = g;
  image.rgba[2] = b;
  image.rgba[3] = a;
  return image;
}

// (width, height, first four bytes) of each pixmap.
std::vector<std::tuple<int, int, std::vector<int>>> pixmaps(GVariant* value) {
  std::vector<std::tuple<int, int, std::vector<int>>> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, value);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  // Each round hands over a new reference to the bytes, released at the end of the round; the
  // iterator does not do it.
  while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    EXPECT_EQ(size, static_cast<gsize>(width) * height * 4);
    // Copied because the data belongs to the variant released on the next line.
    out.emplace_back(width, height, std::vector<int>(data, data + 4));
    g_variant_unref(bytes);
  }
  return out;
}

// (label, enabled, is separator) of each top-level menu entry.
std::vector<std::tuple<std::string, bool, bool>> menu_layout(Host& host, const std::string& service) {
  // Stays empty when the call fails, so a comparison with the expected entries fails instead of
  // crashing.
  std::vector<std::tuple<std::string, bool, bool>> out;
  GVariant* reply = host.call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!reply) return out;
  // The reply holds a revision and then the root entry, itself an id, its properties and its
  // children; each child is boxed in a variant.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* properties = g_variant_get_child_value(child, 1);
    // A menu leaves out properties that have their default value, and a lookup that finds nothing
    // leaves its variable alone, so these defaults stand in for absent ones.
    const char* label = "";
    const char* type = "standard";
    gboolean enabled = TRUE;
    g_variant_lookup(properties, "label", "&s", &label);
    g_variant_lookup(properties, "type", "&s", &type);
    g_variant_lookup(properties, "enabled", "b", &enabled);
    // The label is still borrowed from the properties here and must be copied before they are
    // released.
    out.emplace_back(label, enabled, std::string(type) == "separator");
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return out;
}

TEST(SniTray, AHostSeesTheItemItsMenuAndItsClicks) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  g_set_application_name("shelltest");
  Host host;
  ASSERT_TRUE(host.connected()) << "needs a session bus";
  // The watcher's name is taken before the item exists, so the item finds a watcher when it
  // starts.
  host.own_watcher_name();

  // Declared before the tray because its callbacks write to these lists; they are destroyed after
  // it.
  std::vector<TrayEvent> events;
  std::vector<std::string> chosen;
  TraySpec spec;
  spec.id = "main";
  spec.image = image_with_corner(255, 0, 0, 200);
  // Matches the name of the theme's entry below; this is what lets the item offer a named icon
  // besides its pixels.
  spec.image.name = "shelltest-idle-symbolic";
  spec.theme = {{"shelltest-idle-symbolic", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path fill=\"#2e3436\"/></svg>"}};
  char runtime_template[] = "/tmp/shelltest-runtime-XXXXXX";
  ASSERT_NE(g_mkdtemp(runtime_template), nullptr);
  // Must be set before the item is created, as its icon files are expected under this directory.
  g_setenv("XDG_RUNTIME_DIR", runtime_template, TRUE);
  spec.is_template = true;
  spec.tooltip = "shelltest";
  spec.menu = {{"status", "Starting\u2026", false, false},
               {"stop", "Stop everything", false, false},
               {"", "", true, true},
               {"quit", "Quit_now", true, false}};
  spec.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  spec.on_event = [&](const TrayEvent& event) { events.push_back(event); };
  auto tray = gtk::create_tray_icon(spec);
  ASSERT_TRUE(tray.ok()) << tray.error();

  ASSERT_TRUE(pump_until([&] { return !host.registered.empty(); })) << "never registered with the watcher";
  // What the item registered under is the address for every later call to it.
  const std::string service = host.registered.front();

  auto string_property = [&](const char* name) {
    GVariant* value = host.property(service, name);
    // A failed read becomes a visible text, so the check that follows reports it.
    std::string text = value ? g_variant_get_string(value, nullptr) : "<missing>";
    if (value) g_variant_unref(value);
    return text;
  };
  // The id comes from the application name set above, not from the spec's id, which is "main".
  EXPECT_EQ(string_property("Id"), "shelltest");
  EXPECT_EQ(string_property("Title"), "shelltest");
  EXPECT_EQ(string_property("Status"), "Active");

  // The named icon, written where the item's theme path says: hosts that recolour symbolic icons
  // draw it in their panel's colour.
  const std::string theme_path = string_property("IconThemePath");
  EXPECT_EQ(theme_path, std::string(runtime_template) + "/vantorel/icons");
  EXPECT_EQ(string_property("IconName"), "shelltest-idle-symbolic");
  gchar* svg = nullptr;
  ASSERT_TRUE(g_file_get_contents((theme_path + "/hicolor/scalable/status/shelltest-idle-symbolic.svg").c_str(), &svg,
                                  nullptr, nullptr));
  // Drawn as they are by some hosts, symbolic icons come in the colour template pixels get.
  EXPECT_STREQ(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"><path fill=\"#f2f2f2\"/></svg>");
  g_free(svg);

  GVariant* is_menu = host.property(service, "ItemIsMenu");
  ASSERT_NE(is_menu, nullptr);
  // Tells hosts that a left click should activate the item and not just open its menu.
  EXPECT_FALSE(g_variant_get_boolean(is_menu));
  g_variant_unref(is_menu);

  GVariant* menu = host.property(service, "Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);

  // A template image is tinted light for the panel; ARGB in network order, at 22 and 44 px.
  GVariant* icon = host.property(service, "IconPixmap");
  ASSERT_NE(icon, nullptr);
  auto sizes = pixmaps(icon);
  g_variant_unref(icon);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(std::get<0>(sizes[0]), 22);
  EXPECT_EQ(std::get<0>(sizes[1]), 44);
  // The tint replaces the red and keeps the alpha of 200, which comes first in the bytes. The 44
  // px pixmap is compared because it has the size of the source image.
  EXPECT_EQ(std::get<2>(sizes[1]), (std::vector<int>{200, 0xF2, 0xF2, 0xF2}));

  // With the template mode off, the same corner keeps its own red. The new image has no name, so
  // hosts must no longer be given the old one.
  tray.value()->set_template(false);
  tray.value()->set_image(image_with_corner(255, 0, 0, 200));
  EXPECT_EQ(string_property("IconName"), "") << "an image outside the theme is drawn from its pixels";
  tray.value()->set_tooltip("shelltest \u00b7 busy");
  icon = host.property(service, "IconPixmap");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(std::get<2>(pixmaps(icon)[1]), (std::vector<int>{200, 255, 0, 0}));
  g_variant_unref(icon);
  GVariant* tooltip = host.property(service, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const char* tooltip_text = nullptr;
  // The tooltip's third field is its title; the text is borrowed, so the variant is released only
  // after the comparison.
  g_variant_get_child(tooltip, 2, "&s", &tooltip_text);
  EXPECT_STREQ(tooltip_text, "shelltest \u00b7 busy");
  g_variant_unref(tooltip);

  using Entry = std::tuple<std::string, bool, bool>;
  // A single underscore in a menu label marks an access key, so the one in "Quit_now" is doubled
  // to be shown as it is.
  EXPECT_EQ(menu_layout(host, service), (std::vector<Entry>{{"Starting\u2026", false, false},
                                                            {"Stop everything", false, false},
                                                            {"", true, true},
                                                            {"Quit__now", true, false}}));
  tray.value()->menu_item("status")->set_text("Working");
  // Also needed for the clicks below: the entry began disabled, and its click would not be
  // reported.
  tray.value()->menu_item("stop")->set_enabled(true);
  EXPECT_EQ(tray.value()->menu_item("nothing"), nullptr);
  EXPECT_EQ(menu_layout(host, service)[0], (Entry{"Working", false, false}));
  EXPECT_EQ(menu_layout(host, service)[1], (Entry{"Stop everything", true, false}));

  // Menu clicks by item number: the disabled status line does nothing, the others report their id.
  for (int id : {1, 2, 4}) {
    // Numbers follow the order of the menu, counting from 1, and 3 is the separator.
    GVariant* reply = host.call(service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }
  ASSERT_TRUE(pump_until([&] { return chosen.size() >= 2; }));
  // The disabled entry was clicked first, so a report of it would come at the front of the list
  // and fail this comparison.
  EXPECT_EQ(chosen, (std::vector<std::string>{"stop", "quit"}));

  GVariant* reply = host.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", 600, 12));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // One activation gives a press and then a release, so the last event is the one examined.
  ASSERT_TRUE(pump_until([&] { return events.size() >= 2; }));
  const TrayEvent& release = events.back();
  EXPECT_EQ(release.kind, TrayEvent::Kind::Click);
  EXPECT_EQ(release.button, TrayEvent::Button::Left);
  EXPECT_EQ(release.state, TrayEvent::ButtonState::Up);
  // The position is the one passed to Activate; the call carries no size, so the size stays zero.
  EXPECT_EQ(release.icon.x, 600);
  EXPECT_EQ(release.icon.y, 12);
  EXPECT_EQ(release.icon.width, 0);
  EXPECT_EQ(release.icon.height, 0);

  // A watcher that restarts gets the item registered again.
  host.drop_watcher_name();
  host.own_watcher_name();
  ASSERT_TRUE(pump_until([&] { return host.registered.size() >= 2; })) << "not registered again";
  // The item comes back under the same name, so a host that remembered it can go on using it.
  EXPECT_EQ(host.registered.back(), service);
}

TEST(SniTray, AnImageOfTheWrongSizeIsRefused) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  TraySpec spec;
  spec.id = "main";
  spec.image = Image{44, 44, std::vector<std::uint8_t>(10), {}};
  auto tray = gtk::create_tray_icon(spec);
  ASSERT_FALSE(tray.ok());
  EXPECT_EQ(tray.error(), "tray image of 44 x 44 pixels needs 7744 bytes, has 10");
}

}  // namespace
}  // namespace vantorel::shell
