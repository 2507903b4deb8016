// The StatusNotifierItem read back over a private session bus, with a watcher exported here: its
// registration, properties, menu and clicks as a tray host sees them.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "shell/gtk/tray/status_icon.h"
#include "shell/gtk/tray/tray.h"
#include "tests/unit/support/session_bus.h"

namespace vantorel::shell {
namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";

constexpr char kWatcherXml[] = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)XML";

using testing::pump_until;

// A tray host's side of the bus: its own connection, a watcher that records registrations, and
// calls made off the main thread so the item (served by the main loop) can answer them.
class Host {
 public:
  Host() {
    bus_ = testing::new_session_connection();
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    export_watcher();
    g_dbus_connection_add_filter(bus_, &Host::count_attempts, this, nullptr);
  }
  ~Host() {
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
  }

  // A watcher that owns its name but does not serve its object yet answers UnknownObject.
  void export_watcher() {
    static const GDBusInterfaceVTable vtable{&Host::on_register, nullptr, nullptr, {}};
    watcher_object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable,
                                                        this, nullptr, nullptr);
  }
  void unexport_watcher() {
    if (watcher_object_) g_dbus_connection_unregister_object(bus_, watcher_object_);
    watcher_object_ = 0;
  }

  // Calls that reach the host's connection without a reply.
  void send(const std::string& service, const char* path, const char* interface, const char* method,
            GVariant* parameters) {
    GDBusMessage* message = g_dbus_message_new_method_call(service.c_str(), path, interface, method);
    g_dbus_message_set_body(message, parameters);
    g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    g_dbus_connection_send_message(bus_, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(message);
  }

  bool connected() const { return bus_ != nullptr; }
  void own_watcher_name() { own(kWatcher); }
  void own(const std::string& name) { bus_call("RequestName", g_variant_new("(su)", name.c_str(), 4u)); }
  void drop_watcher_name() { bus_call("ReleaseName", g_variant_new("(s)", kWatcher)); }

  // The reply, or null with the error's text in `error_text` when one is given.
  GVariant* call(const std::string& service, const char* path, const char* interface, const char* method,
                 GVariant* parameters, std::string* error_text = nullptr) {
    GVariant* reply = nullptr;
    std::atomic<bool> done{false};
    std::thread caller([&] {
      GError* error = nullptr;
      reply = g_dbus_connection_call_sync(bus_, service.c_str(), path, interface, method, parameters, nullptr,
                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      if (error && error_text) *error_text = error->message;
      g_clear_error(&error);
      done = true;
    });
    pump_until([&] { return done.load(); });
    caller.join();
    return reply;
  }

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
  std::atomic<int> attempts{0};  // registrations asked for, answered or not

 private:
  // Runs on the connection's own thread, for every message it receives.
  static GDBusMessage* count_attempts(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
    if (incoming && g_strcmp0(g_dbus_message_get_member(message), "RegisterStatusNotifierItem") == 0) {
      ++static_cast<Host*>(self)->attempts;
    }
    return message;
  }

  void bus_call(const char* method, GVariant* parameters) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }

  static void on_register(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self) {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    static_cast<Host*>(self)->registered.emplace_back(service);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint watcher_object_ = 0;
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
  while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    EXPECT_EQ(size, static_cast<gsize>(width) * height * 4);
    out.emplace_back(width, height, std::vector<int>(data, data + 4));
    g_variant_unref(bytes);
  }
  return out;
}

// (label, enabled, is separator) of each top-level menu entry.
std::vector<std::tuple<std::string, bool, bool>> menu_layout(Host& host, const std::string& service) {
  std::vector<std::tuple<std::string, bool, bool>> out;
  GVariant* reply = host.call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!reply) return out;
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* properties = g_variant_get_child_value(child, 1);
    const char* label = "";
    const char* type = "standard";
    gboolean enabled = TRUE;
    g_variant_lookup(properties, "label", "&s", &label);
    g_variant_lookup(properties, "type", "&s", &type);
    g_variant_lookup(properties, "enabled", "b", &enabled);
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
  host.own_watcher_name();

  std::vector<TrayClick> clicks;
  std::vector<std::string> chosen;
  TraySpec spec;
  spec.id = "main";
  spec.image = image_with_corner(255, 0, 0, 200);
  spec.image.drawing =
      Drawing{"idle", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path fill=\"#2e3436\"/></svg>", true};
  char runtime_template[] = "/tmp/shelltest-runtime-XXXXXX";
  ASSERT_NE(g_mkdtemp(runtime_template), nullptr);
  g_setenv("XDG_RUNTIME_DIR", runtime_template, TRUE);
  spec.is_template = true;
  spec.tooltip = "shelltest";
  spec.menu = {{.id = "status", .text = "Starting\u2026", .enabled = false},
               {.id = "stop", .text = "Stop everything", .enabled = false},
               MenuEntry::separator_line(),
               {.id = "quit", .text = "Quit_now"}};
  spec.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  spec.on_click = [&](const TrayClick& click) { clicks.push_back(click); };
  auto tray = gtk::create_tray_icon(spec);
  ASSERT_TRUE(tray.ok()) << tray.error();

  ASSERT_TRUE(pump_until([&] { return !host.registered.empty(); })) << "never registered with the watcher";
  const std::string service = host.registered.front();

  auto string_property = [&](const char* name) {
    GVariant* value = host.property(service, name);
    std::string text = value ? g_variant_get_string(value, nullptr) : "<missing>";
    if (value) g_variant_unref(value);
    return text;
  };
  EXPECT_EQ(string_property("Id"), "shelltest");
  EXPECT_EQ(string_property("Title"), "shelltest");
  EXPECT_EQ(string_property("Status"), "Active");

  // The named icon, written in the application's own folder where the item's theme path says: hosts
  // that recolour symbolic icons draw it in their panel's colour.
  const std::string theme_path = string_property("IconThemePath");
  EXPECT_EQ(theme_path, std::string(runtime_template) + "/shelltest/icons");
  EXPECT_EQ(string_property("IconName"), "shelltest-idle-symbolic");
  gchar* svg = nullptr;
  ASSERT_TRUE(g_file_get_contents((theme_path + "/hicolor/scalable/status/shelltest-idle-symbolic.svg").c_str(), &svg,
                                  nullptr, nullptr));
  // Drawn as they are by some hosts, symbolic icons come in the colour template pixels get.
  EXPECT_STREQ(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"><path fill=\"#f2f2f2\"/></svg>");
  g_free(svg);

  GVariant* is_menu = host.property(service, "ItemIsMenu");
  ASSERT_NE(is_menu, nullptr);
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
  EXPECT_EQ(std::get<2>(sizes[1]), (std::vector<int>{200, 0xF2, 0xF2, 0xF2}));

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
  g_variant_get_child(tooltip, 2, "&s", &tooltip_text);
  EXPECT_STREQ(tooltip_text, "shelltest \u00b7 busy");
  g_variant_unref(tooltip);

  using Entry = std::tuple<std::string, bool, bool>;
  EXPECT_EQ(menu_layout(host, service), (std::vector<Entry>{{"Starting\u2026", false, false},
                                                            {"Stop everything", false, false},
                                                            {"", true, true},
                                                            {"Quit__now", true, false}}));
  tray.value()->menu_item("status")->set_text("Working");
  tray.value()->menu_item("stop")->set_enabled(true);
  EXPECT_EQ(tray.value()->menu_item("nothing"), nullptr);
  EXPECT_EQ(menu_layout(host, service)[0], (Entry{"Working", false, false}));
  EXPECT_EQ(menu_layout(host, service)[1], (Entry{"Stop everything", true, false}));

  // Menu clicks by item number: the disabled status line does nothing, the others report their id.
  for (int id : {1, 2, 4}) {
    GVariant* reply = host.call(service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }
  ASSERT_TRUE(pump_until([&] { return chosen.size() >= 2; }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"stop", "quit"}));

  GVariant* reply = host.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", 600, 12));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // One click, at the point the host reports: in reach of the top of the screen, where a bar is.
  ASSERT_TRUE(pump_until([&] { return !clicks.empty(); }));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].button, TrayClick::Button::Left);
  ASSERT_TRUE(clicks[0].anchor) << "the pointer lies away from every edge, the click point in reach of one";
  EXPECT_EQ(clicks[0].anchor->point.x, 600);
  EXPECT_EQ(clicks[0].anchor->point.y, 12);
  EXPECT_EQ(clicks[0].anchor->edge, TrayAnchor::Edge::Top);

  // A watcher that restarts gets the item registered again.
  host.drop_watcher_name();
  host.own_watcher_name();
  ASSERT_TRUE(pump_until([&] { return host.registered.size() >= 2; })) << "not registered again";
  EXPECT_EQ(host.registered.back(), service);
}

TraySpec plain_spec() {
  TraySpec spec;
  spec.id = "main";
  spec.image = image_with_corner(255, 0, 0, 200);
  spec.menu = {{.id = "open", .text = "Open"}};
  return spec;
}

TEST(SniTray, TheItemRegistersAgainWheneverTheWatcherComesBackAndUntilItAnswers) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  Host host;
  ASSERT_TRUE(host.connected()) << "needs a session bus";
  // The watcher's name is there before its object, as when a desktop starts together with the app.
  host.unexport_watcher();
  host.own_watcher_name();
  auto tray = gtk::create_tray_icon(plain_spec());
  ASSERT_TRUE(tray.ok()) << tray.error();
  ASSERT_TRUE(pump_until([&] { return host.attempts >= 2; })) << "a refused registration was not tried again";
  EXPECT_TRUE(host.registered.empty());
  host.export_watcher();
  ASSERT_TRUE(pump_until([&] { return host.registered.size() == 1; })) << "never registered once the watcher served";

  // Restarts, every other one with the object served late.
  for (std::size_t round = 1; round <= 10; ++round) {
    host.drop_watcher_name();
    const bool late = round % 2 == 0;
    if (late) host.unexport_watcher();
    const int attempts = host.attempts;
    host.own_watcher_name();
    if (late) {
      ASSERT_TRUE(pump_until([&] { return host.attempts > attempts; })) << "round " << round;
      host.export_watcher();
    }
    ASSERT_TRUE(pump_until([&] { return host.registered.size() == round + 1; })) << "not registered in round " << round;
    EXPECT_EQ(host.registered.back(), host.registered.front());
  }
}

TEST(SniTray, NamesOfTheItemHeldByAnotherProcessAreSkipped) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  Host host;
  ASSERT_TRUE(host.connected()) << "needs a session bus";
  host.own_watcher_name();
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
  constexpr int kHeld = 20;
  for (int n = 1; n <= kHeld; ++n) host.own(prefix + std::to_string(n));
  auto tray = gtk::create_tray_icon(plain_spec());
  ASSERT_TRUE(tray.ok()) << tray.error();
  ASSERT_TRUE(pump_until([&] { return !host.registered.empty(); }));
  const std::string name = host.registered.front();
  ASSERT_TRUE(name.starts_with(prefix)) << name;
  EXPECT_GT(std::stoi(name.substr(prefix.size())), kHeld) << name;
  EXPECT_NE(host.property(name, "Id"), nullptr) << "the item answers under the name it registered";
}

TEST(SniTray, AFloodOfClicksFromTheHostRunsAsAFewWithTheNewestLast) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  Host host;
  ASSERT_TRUE(host.connected()) << "needs a session bus";
  host.own_watcher_name();
  std::vector<int> clicked_at;
  std::vector<std::string> chosen;
  TraySpec spec = plain_spec();
  // Clicks along the top of the screen, told apart by where they are.
  constexpr int kFirstX = 100;
  spec.on_click = [&](const TrayClick& click) {
    clicked_at.push_back(click.anchor ? static_cast<int>(click.anchor->point.x) - kFirstX : -1);
  };
  spec.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  auto tray = gtk::create_tray_icon(spec);
  ASSERT_TRUE(tray.ok()) << tray.error();
  ASSERT_TRUE(pump_until([&] { return !host.registered.empty(); }));
  const std::string service = host.registered.front();

  constexpr int kCalls = 500;
  for (int i = 1; i <= kCalls; ++i) {
    host.send(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
              g_variant_new("(ii)", kFirstX + i, 10));
    host.send(service, "/MenuBar", "com.canonical.dbusmenu", "Event",
              g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
  }
  ASSERT_TRUE(pump_until([&] { return !clicked_at.empty() && clicked_at.back() == kCalls; }))
      << "the newest click never ran";
  EXPECT_EQ(clicked_at.front(), 1) << "the first click runs at once";
  // One run per quarter second at most: a handful, however fast the calls came.
  EXPECT_LT(clicked_at.size(), 50u);
  ASSERT_TRUE(pump_until([&] { return chosen.size() >= 2; }));
  EXPECT_LT(chosen.size(), 50u);

  // Once the burst is over, a click runs at once again.
  const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  pump_until([&] { return std::chrono::steady_clock::now() > quiet; });
  const std::size_t before = clicked_at.size();
  host.send(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
            g_variant_new("(ii)", kFirstX + 7, 10));
  ASSERT_TRUE(pump_until([&] { return clicked_at.size() == before + 1; }));
  EXPECT_EQ(clicked_at.back(), 7);
}

// Host calls carrying far more than the menu could use: what they hold is bounded before it is
// copied or answered, and what makes sense in them still works.
TEST(SniTray, OversizedMenuCallsAreAnsweredFromWhatTheMenuCanUse) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  Host host;
  ASSERT_TRUE(host.connected()) << "needs a session bus";
  host.own_watcher_name();
  std::vector<std::string> chosen;
  TraySpec spec = plain_spec();
  spec.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  auto tray = gtk::create_tray_icon(spec);
  ASSERT_TRUE(tray.ok()) << tray.error();
  ASSERT_TRUE(pump_until([&] { return !host.registered.empty(); }));
  const std::string service = host.registered.front();
  const std::string huge(1 << 20, 'x');
  auto menu_call = [&](const char* method, GVariant* parameters) {
    return host.call(service, "/MenuBar", "com.canonical.dbusmenu", method, parameters);
  };

  // 200,000 asks for item 1 and 100,000 property names: one answer, with the one name that is known.
  std::vector<gint32> ids(200000, 1);
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (int i = 0; i < 100000; ++i) g_variant_builder_add(&names, "s", i == 5 ? "label" : huge.substr(0, 8).c_str());
  g_variant_builder_add(&names, "s", huge.c_str());
  GVariant* reply = menu_call(
      "GetGroupProperties",
      g_variant_new("(@ai@as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(gint32)),
                    g_variant_builder_end(&names)));
  ASSERT_NE(reply, nullptr);
  gchar* printed = g_variant_print(reply, FALSE);
  EXPECT_STREQ(printed, "([(1, {'label': <'Open'>})],)");
  g_free(printed);
  g_variant_unref(reply);

  // A name longer than any known one is not looked up, and not sent back in the error.
  std::string refusal;
  EXPECT_EQ(host.call(service, "/MenuBar", "com.canonical.dbusmenu", "GetProperty",
                      g_variant_new("(is)", 1, huge.c_str()), &refusal),
            nullptr);
  EXPECT_NE(refusal.find("menu item 1 has no such property"), std::string::npos) << refusal.substr(0, 200);
  EXPECT_LT(refusal.size(), 200u);

  // Events: an overlong id is no click; overlong data does not stop one; a group past the bound is
  // refused whole; repeats within a group click once.
  reply = menu_call("Event", g_variant_new("(isvu)", 1, huge.c_str(), g_variant_new_int32(0), 0u));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  reply = menu_call("Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_string(huge.c_str()), 0u));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  auto group = [&](int count) {
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    for (int i = 0; i < count; ++i) {
      g_variant_builder_add(&events, "(isvu)", 1, "clicked", g_variant_new_int32(0), 0u);
    }
    return menu_call("EventGroup", g_variant_new("(@a(isvu))", g_variant_builder_end(&events)));
  };
  EXPECT_EQ(group(100000), nullptr) << "a group of 100,000 events is refused";
  reply = group(10);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  ASSERT_TRUE(pump_until([&] { return chosen.size() >= 2; }));
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  pump_until([&] { return std::chrono::steady_clock::now() > settled; });
  EXPECT_EQ(chosen, (std::vector<std::string>{"open", "open"}));
}

TEST(StatusIconTray, AClickIsReportedAtItsReleaseAndARightClickWhereTheMenuOpens) {
  struct Case {
    GdkEventType type;
    guint button;
    bool click;
  } cases[] = {
      {GDK_BUTTON_PRESS, 1, false},  {GDK_BUTTON_RELEASE, 1, true},  {GDK_2BUTTON_PRESS, 1, false},
      {GDK_3BUTTON_PRESS, 1, false}, {GDK_BUTTON_PRESS, 2, false},   {GDK_BUTTON_RELEASE, 2, true},
      {GDK_BUTTON_PRESS, 3, true},   {GDK_BUTTON_RELEASE, 3, false}, {GDK_2BUTTON_PRESS, 3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtk::completes_click(c.type, c.button), c.click) << "event " << c.type << ", button " << c.button;
  }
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
