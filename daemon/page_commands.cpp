#include "daemon/page_commands.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace vantorel::daemon {
namespace {

using nlohmann::json;
using shell::ArgSpec;
using shell::ArgType;
using shell::Command;

// Compared exactly, case included, with the query already cut off: GET "/history?n=5" matches,
// while "/history/" or a lower-case "get" does not.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAllowed{{
    {"POST", "/pointer/demo"},
    {"GET", "/history"},
    {"GET", "/permissions"},
    {"POST", "/permissions/open"},
    {"POST", "/pause"},
    {"POST", "/unpair"},
}};

// Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed and would
// count as below 0x20.
bool breaks_request_line(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || byte == ' ';
  });
}

}  // namespace

std::optional<std::string> vord_call_refusal(std::string_view method, std::string_view path) {
  const std::string_view route = path.substr(0, path.find('?'));
  const bool listed = std::find(kAllowed.begin(), kAllowed.end(), std::pair{method, route}) != kAllowed.end();
  if (!listed || breaks_request_line(method) || breaks_request_line(path)) {
    return "not allowed: " + std::string(method) + " " + std::string(route);
  }
  return std::nullopt;
}

std::vector<Command> page_commands(CommandContext context) {
  auto ctx = std::make_shared<const CommandContext>(std::move(context));

  // A reply that is a status record goes through the tray and to the pages before it is returned.
  auto applying = [ctx](Result<json> reply) {
    if (reply.ok()) ctx->apply_status(reply.value());
    return reply;
  };

  std::vector<Command> commands;
  commands.push_back({"status", Command::Runs::Worker, {}, [ctx](const json&) {
                        return ctx->request("GET", "/status", std::nullopt);
                      }});
  commands.push_back({"stop_all", Command::Runs::Worker, {}, [ctx, applying](const json&) {
                        return applying(ctx->request("POST", "/stop-all", std::nullopt));
                      }});
  commands.push_back({"pair",
                      Command::Runs::Worker,
                      {{"code", ArgType::String, true}, {"server", ArgType::String, true}},
                      [ctx, applying](const json& args) {
                        json body{{"code", args.at("code")}, {"server", args.at("server")}};
                        return applying(ctx->request("POST", "/pair", body));
                      }});
  commands.push_back({"vord_call",
                      Command::Runs::Worker,
                      {{"method", ArgType::String, true}, {"path", ArgType::String, true}, {"body", ArgType::Any}},
                      [ctx](const json& args) -> Result<json> {
                        const auto method = args.at("method").get<std::string>();
                        const auto path = args.at("path").get<std::string>();
                        if (auto refusal = vord_call_refusal(method, path)) return Error{*refusal};
                        std::optional<json> body;
                        if (auto found = args.find("body"); found != args.end() && !found->is_null()) body = *found;
                        auto reply = ctx->request(method, path, body);
                        if (reply.ok() && reply.value().is_object() && reply.value().contains("state")) {
                          ctx->apply_status(reply.value());
                        }
                        return reply;
                      }});
  commands.push_back(
      {"login_item", Command::Runs::MainThread, {{"enabled", ArgType::Bool}}, [ctx](const json& args) -> Result<json> {
         auto* autostart = ctx->autostart();
         if (!autostart) return Error{"vantorel is still starting"};
         Result<void> changed;
         if (auto found = args.find("enabled"); found != args.end() && found->is_boolean()) {
           changed = found->get<bool>() ? autostart->enable() : autostart->disable();
         }
         return changed.and_then([autostart] { return autostart->is_enabled(); }).transform([](bool enabled) {
           return json(enabled);
         });
       }});
  commands.push_back({"quit", Command::Runs::MainThread, {}, [ctx](const json&) -> Result<json> {
                        ctx->quit();
                        return json(nullptr);
                      }});
  return commands;
}

}  // namespace vantorel::daemon
