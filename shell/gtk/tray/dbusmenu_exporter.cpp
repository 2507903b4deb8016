#include "shell/gtk/tray/dbusmenu_exporter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace vantorel::shell::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)XML";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// In dbusmenu labels an underscore marks the mnemonic; a literal one is doubled.
std::string escape_label(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// What a host's call can carry is bounded only by the bus (128 MiB): the menu reads no more of a
// call than it could use. No name it knows is longer than this, and no host sends larger groups.
constexpr gsize kLongestName = 64;
constexpr gsize kMostEvents = 64;

constexpr const char* kPropertyNames[] = {"children-display", "type", "label", "enabled", "visible"};

// The string child `index` of `tuple`, or empty when it is longer than any name the menu knows.
std::string short_string(GVariant* tuple, gsize index) {
  GVariant* child = g_variant_get_child_value(tuple, index);
  gsize length = 0;
  const char* text = g_variant_get_string(child, &length);
  std::string out = length <= kLongestName ? std::string(text, length) : std::string();
  g_variant_unref(child);
  return out;
}

gint32 int_child(GVariant* tuple, gsize index) {
  GVariant* child = g_variant_get_child_value(tuple, index);
  const gint32 value = g_variant_get_int32(child);
  g_variant_unref(child);
  return value;
}

}  // namespace

// The property names a call asks for (an "as"; empty means all), read once however many it holds.
DbusMenuExporter::Wanted DbusMenuExporter::wanted_properties(GVariant* names) {
  Wanted wanted = 0;
  const gsize count = names ? g_variant_n_children(names) : 0;
  if (count == 0) return ~Wanted{0};
  for (gsize i = 0; i < count; ++i) {
    const std::string name = short_string(names, i);
    for (std::size_t bit = 0; bit < std::size(kPropertyNames); ++bit) {
      if (name == kPropertyNames[bit]) wanted |= Wanted{1} << bit;
    }
  }
  return wanted;
}

Result<std::unique_ptr<DbusMenuExporter>> DbusMenuExporter::create(GDBusConnection* connection,
                                                                   const std::string& object_path, const TrayMenu& menu,
                                                                   std::function<void(const std::string&)> on_clicked) {
  std::unique_ptr<DbusMenuExporter> exporter(
      new DbusMenuExporter(connection, object_path, menu, std::move(on_clicked)));
  static const GDBusInterfaceVTable vtable{
      &DbusMenuExporter::on_method, &DbusMenuExporter::on_get_property, nullptr, {}};
  GError* error = nullptr;
  exporter->registration_ = g_dbus_connection_register_object(connection, object_path.c_str(), interface_info(),
                                                              &vtable, exporter.get(), nullptr, &error);
  if (exporter->registration_ == 0) {
    std::string text = "couldn't export the tray menu: ";
    text += error ? error->message : "unknown error";
    g_clear_error(&error);
    return Error{text};
  }
  return exporter;
}

DbusMenuExporter::DbusMenuExporter(GDBusConnection* connection, std::string object_path, const TrayMenu& menu,
                                   std::function<void(const std::string&)> on_clicked)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      object_path_(std::move(object_path)),
      menu_(menu),
      on_clicked_(std::move(on_clicked)) {}

DbusMenuExporter::~DbusMenuExporter() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

bool DbusMenuExporter::known(gint32 id) const {
  return id >= 0 && static_cast<std::size_t>(id) <= menu_.entries().size();
}

GVariant* DbusMenuExporter::properties(gint32 id, Wanted wanted) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  auto add = [&](const char* name, GVariant* value) {
    std::size_t bit = 0;
    while (std::strcmp(kPropertyNames[bit], name) != 0) ++bit;
    if (wanted & (Wanted{1} << bit)) {
      g_variant_builder_add(&builder, "{sv}", name, value);
    } else {
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else {
    const MenuEntry& entry = menu_.entries()[id - 1];
    if (entry.separator) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(escape_label(entry.text).c_str()));
      add("enabled", g_variant_new_boolean(entry.enabled));
    }
    add("visible", g_variant_new_boolean(true));
  }
  return g_variant_builder_end(&builder);
}

GVariant* DbusMenuExporter::layout(gint32 id, gint32 depth, Wanted wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (std::size_t i = 1; i <= menu_.entries().size(); ++i) {
      g_variant_builder_add(&children, "v", layout(static_cast<gint32>(i), depth < 0 ? depth : depth - 1, wanted));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, properties(id, wanted), &children);
}

std::string DbusMenuExporter::clicked_id(gint32 id, const std::string& event) const {
  if (id <= 0 || event != "clicked") return {};
  const MenuEntry& entry = menu_.entries()[id - 1];
  if (entry.separator || !entry.enabled) return {};
  return entry.id;
}

void DbusMenuExporter::dispatch_clicks(const std::vector<std::string>& ids) {
  // The handler may run long (it can wait for a daemon), so it runs after the reply went out.
  // An item clicked twice in one group is clicked once.
  std::vector<std::string> done;
  for (const std::string& id : ids) {
    if (std::find(done.begin(), done.end(), id) != done.end()) continue;
    done.push_back(id);
    on_clicked_(id);
  }
}

void DbusMenuExporter::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<DbusMenuExporter*>(self)->handle(method, parameters, invocation);
}

void DbusMenuExporter::handle(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  auto unknown_id = [&](gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item with id %d", id);
  };

  if (std::strcmp(method, "GetLayout") == 0) {
    gint32 parent = 0;
    gint32 depth = -1;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    if (known(parent)) {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth, wanted_properties(names))));
    } else {
      unknown_id(parent);
    }
    g_variant_unref(names);
  } else if (std::strcmp(method, "GetGroupProperties") == 0) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    gsize count = 0;
    const auto* wanted_ids = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    // Each item once, however often it is asked for.
    const Wanted wanted = wanted_properties(names);
    std::vector<bool> answered(menu_.entries().size() + 1, false);
    for (gsize i = 0; i < count; ++i) {
      const gint32 id = wanted_ids[i];
      if (known(id) && !answered[static_cast<std::size_t>(id)]) {
        answered[static_cast<std::size_t>(id)] = true;
        g_variant_builder_add(&result, "(i@a{sv})", id, properties(id, wanted));
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
    g_variant_unref(ids);
    g_variant_unref(names);
  } else if (std::strcmp(method, "GetProperty") == 0) {
    const gint32 id = int_child(parameters, 0);
    const std::string name = short_string(parameters, 1);
    if (!known(id)) return unknown_id(id);
    GVariant* all = g_variant_ref_sink(properties(id, ~Wanted{0}));
    GVariant* value = name.empty() ? nullptr : g_variant_lookup_value(all, name.c_str(), nullptr);
    g_variant_unref(all);
    if (!value) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no such property", id);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (std::strcmp(method, "Event") == 0) {
    // The event's data is never read: no event the menu acts on carries any.
    const gint32 id = int_child(parameters, 0);
    if (!known(id)) return unknown_id(id);
    const std::string clicked = clicked_id(id, short_string(parameters, 1));
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!clicked.empty()) dispatch_clicks({clicked});
  } else if (std::strcmp(method, "EventGroup") == 0) {
    GVariant* events = g_variant_get_child_value(parameters, 0);
    const gsize total = g_variant_n_children(events);
    if (total > kMostEvents) {
      g_variant_unref(events);
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                            "more than %u events in one group", static_cast<unsigned>(kMostEvents));
      return;
    }
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::vector<std::string> clicks;
    gsize failed = 0;
    for (gsize i = 0; i < total; ++i) {
      GVariant* event = g_variant_get_child_value(events, i);
      const gint32 id = int_child(event, 0);
      if (!known(id)) {
        g_variant_builder_add(&errors, "i", id);
        ++failed;
      } else if (std::string clicked = clicked_id(id, short_string(event, 1)); !clicked.empty()) {
        clicks.push_back(std::move(clicked));
      }
      g_variant_unref(event);
    }
    g_variant_unref(events);
    if (total > 0 && failed == total) {
      g_variant_builder_clear(&errors);
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item with any of the ids");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    dispatch_clicks(clicks);
  } else if (std::strcmp(method, "AboutToShow") == 0) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!known(id)) return unknown_id(id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize count = 0;
    const auto* asked = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      if (!known(asked[i])) g_variant_builder_add(&errors, "i", asked[i]);
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, &errors));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
  }
}

GVariant* DbusMenuExporter::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                            const char* property, GError** error, gpointer) {
  if (std::strcmp(property, "Version") == 0) return g_variant_new_uint32(3);
  if (std::strcmp(property, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (std::strcmp(property, "Status") == 0) return g_variant_new_string("normal");
  if (std::strcmp(property, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property %s", property);
  return nullptr;
}

void DbusMenuExporter::item_changed(std::size_t index) {
  ++revision_;
  const auto id = static_cast<gint32>(index + 1);
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  g_variant_builder_add(&updated, "(i@a{sv})", id, properties(id, ~Wanted{0}));
  g_dbus_connection_emit_signal(connection_, nullptr, object_path_.c_str(), kInterface, "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr), nullptr);
}

}  // namespace vantorel::shell::gtk
