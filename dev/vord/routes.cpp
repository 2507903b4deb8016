#include "dev/vord/routes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <thread>

#include "base/monotonic_clock.h"

namespace vord {
namespace {

constexpr std::size_t kDefaultHistoryLimit = 300;
constexpr std::size_t kMaxHistoryLimit = 1000;
// The largest pause is 10,000,000 × 60,000 = 6 × 10^11 milliseconds, which fits easily in the
// 64-bit result of llround().
constexpr double kMaxPauseMinutes = 10'000'000;
constexpr long kMaxHangMs = 10 * 60 * 1000;
constexpr const char* kDefaultServer = "https://accounts.vantorel.example";

// A child that holds nothing of the daemon's and lingers until a signal ends it, as a helper
// process the daemon left behind would; in a session of its own when `leave` says so, out of the
// daemon's process group.
pid_t fork_lingering_child(bool leave) {
  // The daemon has many threads, but the child has only a copy of this one, and a lock another
  // thread held stays locked in it. The child therefore makes plain system calls and allocates
  // nothing. Descriptors 0 to 2 stay open; closing the rest keeps the child from holding the
  // listening socket and this connection open after the daemon has let go of them.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close_range(3, ~0u, 0);
    if (leave) ::setsid();
    for (;;) ::pause();
  }
  return child;
}

Response ok(nlohmann::json body) { return {200, std::move(body), {}, {}}; }
Response fail(int status, std::string text) { return {status, {{"error", std::move(text)}}, {}, {}}; }
Response bad(std::string text) { return fail(400, std::move(text)); }

// The body as an object: none counts as an empty object.
std::optional<nlohmann::json> body_object(const std::string& body, std::string& error) {
  if (body.empty()) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    error = "the body isn't valid JSON";
    return std::nullopt;
  }
  // A body of `null` or `[]` is valid JSON but ends here; only a body with no bytes at all counts
  // as empty.
  if (!parsed.is_object()) {
    error = "the body must be a JSON object";
    return std::nullopt;
  }
  return parsed;
}

// A string member, absent, or (through `wrong`) present with another type.
std::optional<std::string> text_member(const nlohmann::json& body, const char* name, bool& wrong) {
  auto it = body.find(name);
  // An explicit null is treated as if the member weren't there.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // Set but never cleared here, so a caller can pass one flag through several calls and test it
    // once at the end.
    wrong = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

bool valid_code(const std::string& code) {
  // Must come first, as the loops index up to 7 without looking at the size.
  if (code.size() != 8) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (code[i] < 'A' || code[i] > 'Z') return false;
  for (std::size_t i = 4; i < 8; ++i)
    if (code[i] < '0' || code[i] > '9') return false;
  return true;
}

bool valid_server(const std::string& server) {
  std::string_view rest;
  if (server.rfind("https://", 0) == 0)
    rest = std::string_view(server).substr(8);
  else if (server.rfind("http://", 0) == 0)
    rest = std::string_view(server).substr(7);
  else
    return false;
  if (rest.empty() || rest.front() == '/') return false;
  for (char c : server)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

std::optional<long> whole_number(const nlohmann::json& value, long min, long max) {
  if (!value.is_number()) return std::nullopt;
  // Going through double accepts 5.0 as 5, while 5.5 differs from its floor and is refused. The
  // range is tested before the cast, because converting a double that doesn't fit in a long is
  // undefined.
  double number = value.get<double>();
  if (number != std::floor(number) || number < min || number > max) return std::nullopt;
  return static_cast<long>(number);
}

// Why a /dev/state body cannot be applied, or nothing when it can; checked whole before any of it
// is applied, so a refused body changes nothing.
std::optional<std::string> invalid_state_change(const nlohmann::json& body) {
  static const std::set<std::string> known = {"state",   "paired",   "server", "paused",       "name",
                                              "version", "updating", "screen", "accessibility"};
  for (const auto& [key, value] : body.items())
    if (!known.count(key))
      return std::string("unknown member " + key +
                         "; known: state, paired, server, paused, name, version, updating, screen, "
                         "accessibility");

  auto is = [&](const char* name, auto check) {
    auto it = body.find(name);
    return it == body.end() || check(*it);
  };
  auto text = [](const nlohmann::json& v) { return v.is_string(); };
  auto text_or_null = [](const nlohmann::json& v) { return v.is_string() || v.is_null(); };
  auto boolean = [](const nlohmann::json& v) { return v.is_boolean(); };
  auto pause_value = [](const nlohmann::json& v) {
    return v.is_boolean() || (v.is_number() && v.get<double>() >= 0 && v.get<double>() <= kMaxPauseMinutes);
  };
  if (!is("state", text_or_null)) return std::string("state must be a text, or null to show the real state");
  if (!is("paired", boolean)) return std::string("paired must be true or false");
  auto address = [](const nlohmann::json& v) { return v.is_string() && valid_server(v.get<std::string>()); };
  if (!is("server", address)) return std::string("server must be an address beginning with http:// or https://");
  if (body.value("paired", true) == false && body.contains("server"))
    return std::string("paired false and a server contradict each other");
  if (!is("paused", pause_value))
    return std::string("paused must be true (until resumed), false, or a number of minutes");
  if (!is("name", text) || !is("version", text)) return std::string("name and version must be texts");
  if (!is("updating", text_or_null)) return std::string("updating must be a text or null");
  if (!is("screen", boolean) || !is("accessibility", boolean))
    return std::string("screen and accessibility must be true or false");
  return std::nullopt;
}

}  // namespace

Response Router::handle(const Request& request) {
  log_.append(request.method, request.target, request.body);
  hold_if_hung(request);
  return dispatch(request);
}

void Router::hold_if_hung(const Request& request) {
  long ms = 0;
  {
    // The lock covers only the lookup and the count, not the sleep, so other requests and a new
    // /dev/hang aren't blocked meanwhile. The count drops before the wait: with count 2, two
    // requests arriving together are both held and a third goes straight through.
    std::lock_guard lock(hangs_mutex_);
    // The target with its query is tried before the bare path, so a hold on "/history?limit=5"
    // applies to just that request and one on "/history" to the others.
    auto it = hangs_.find(request.target);
    if (it == hangs_.end()) it = hangs_.find(request.path);
    if (it == hangs_.end()) return;
    // Copied out because the erase below may destroy the entry.
    ms = it->second.ms;
    if (--it->second.count <= 0) hangs_.erase(it);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Response Router::dispatch(const Request& request) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  bool get = method == "GET";
  bool post = method == "POST";

  if (get && path == "/status") return ok(store_.status());
  if (get && path == "/history") return history(request);
  if (get && path == "/permissions") return ok(store_.permissions());
  if (get && path == "/pointer") {
    Response stream;
    // Nothing is written yet: the server calls this on the connection's thread after handle() has
    // returned, and the call lasts as long as the stream.
    stream.stream = [this](int fd) { pointer_.serve(fd); };
    return stream;
  }

  if (post) {
    // Built once, at the first POST. A new route with a body needs a row here and a handler that
    // takes the parsed object; malformed JSON is answered before the handler is reached. Other
    // methods on these paths fall through to the 404.
    static const std::map<std::string, Response (Router::*)(const nlohmann::json&)> with_body = {
        {"/pair", &Router::pair},
        {"/pause", &Router::pause},
        {"/permissions/open", &Router::open_permission},
        {"/dev/activity", &Router::dev_activity},
        {"/dev/activity/end", &Router::dev_activity_end},
        {"/dev/state", &Router::dev_state},
        {"/dev/hang", &Router::dev_hang},
        {"/dev/exit", &Router::dev_exit},
        {"/dev/simulate", &Router::dev_simulate},
        {"/dev/pointer", &Router::dev_pointer},
        {"/dev/pair-now", &Router::dev_pair_now},
        {"/dev/flood", &Router::dev_flood},
        {"/dev/padding", &Router::dev_padding},
        {"/dev/fork", &Router::dev_fork},
    };
    if (auto it = with_body.find(path); it != with_body.end()) {
      std::string error;
      auto body = body_object(request.body, error);
      if (!body) return bad(error);
      return (this->*(it->second))(*body);
    }
    // The routes from here on don't look at the body, so even malformed JSON in it is no error.
    if (path == "/stop-all") {
      store_.stop_all("stopped by you");
      return ok(store_.status());
    }
    if (path == "/unpair") {
      store_.unpair();
      return ok(store_.status());
    }
    if (path == "/pointer/demo") {
      pointer_.play_demo();
      return ok({{"ok", true}});
    }
    if (path == "/dev/stop-accepting") {
      Response reply = ok({{"ok", true}});
      // Runs once the client has its reply and the connection is closed; from then on new
      // connections are left waiting.
      reply.after = stop_accepting_;
      return reply;
    }
  }
  return fail(404, "no such route: " + method + " " + path);
}

Response Router::pair(const nlohmann::json& body) {
  bool wrong = false;
  auto code = text_member(body, "code", wrong);
  if (!code || !valid_code(*code))
    return bad("That code isn't valid. Codes are four capital letters and four digits, such as ABCD1234.");
  auto server = text_member(body, "server", wrong);
  if (!server || !valid_server(*server))
    return bad("That server address isn't valid. It must begin with http:// or https://.");
  store_.pair(*server);
  return ok(store_.status());
}

Response Router::pause(const nlohmann::json& body) {
  auto it = body.find("minutes");
  // Missing and null are told apart here, unlike in text_member(), because null has a meaning of
  // its own: pause until resumed.
  if (it == body.end()) return bad("minutes is missing: a number of minutes, 0 or null");
  if (it->is_null()) {
    if (!store_.paired()) return bad("This computer isn't paired.");
    store_.pause_until_resumed();
    return ok(store_.status());
  }
  if (!it->is_number()) return bad("minutes must be a number of minutes, 0 or null");
  double minutes = it->get<double>();
  if (minutes < 0) return bad("minutes can't be negative");
  if (minutes > kMaxPauseMinutes) return bad("minutes is too large");
  // Zero resumes, and is handled before the pairing check, so it is accepted on an unpaired
  // computer as well. Starting a pause needs a pairing.
  if (minutes == 0) {
    store_.resume();
    return ok(store_.status());
  }
  if (!store_.paired()) return bad("This computer isn't paired.");
  // Fractions of a minute are allowed: 1.5 becomes 90,000 milliseconds.
  store_.pause_for(std::chrono::milliseconds(std::llround(minutes * 60'000)));
  return ok(store_.status());
}

Response Router::history(const Request& request) {
  std::size_t limit = kDefaultHistoryLimit;
  std::string_view query = request.query;
  // Takes one "name=value" piece per round: "x=1&limit=5" gives "x=1", which is skipped, then
  // "limit=5". If limit appears twice the later one counts.
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.rfind("limit=", 0) != 0) continue;
    std::string_view digits = pair.substr(6);
    // At most nine digits, so `value` stays below 10^9 and can't overflow even a 32-bit size_t.
    if (digits.empty() || digits.size() > 9) return bad("limit must be a whole number");
    std::size_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return bad("limit must be a whole number");
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    // A limit that is too large is lowered and not refused: 5000 gives 1000. Zero is passed on as
    // it is.
    limit = std::min(value, kMaxHistoryLimit);
  }
  return ok(store_.history(limit));
}

Response Router::open_permission(const nlohmann::json& body) {
  bool wrong = false;
  auto which = text_member(body, "which", wrong);
  if (!which || (*which != "screen" && *which != "accessibility" && *which != "automation"))
    return bad("which must be \"screen\", \"accessibility\" or \"automation\"");
  store_.open_permission(*which);
  return ok({{"ok", true}});
}

Response Router::dev_activity(const nlohmann::json& body) {
  bool wrong = false;
  auto kind = text_member(body, "kind", wrong);
  auto what = text_member(body, "what", wrong);
  auto who = text_member(body, "who", wrong);
  auto since_text = text_member(body, "since", wrong);
  if (!kind || !what || wrong) return bad("an activity needs the texts kind and what (who and since are optional)");
  const auto count = body.find("count");
  if (count != body.end() &&
      (!count->is_number_unsigned() || count->get<std::size_t>() < 1 || count->get<std::size_t>() > 100'000))
    return bad("count must be a whole number from 1 to 100000");
  TimePoint since = Clock::now();
  if (since_text) {
    auto parsed = parse_iso(*since_text);
    if (!parsed) return bad("since must be an ISO 8601 time such as 2025-03-01T21:05:00Z");
    since = *parsed;
  }
  std::string id;
  for (std::size_t i = 0; i < (count == body.end() ? 1 : count->get<std::size_t>()); ++i) {
    id = store_.start_activity(*kind, *what, who, since);
  }
  return ok({{"id", id}});
}

Response Router::dev_activity_end(const nlohmann::json& body) {
  bool wrong = false;
  auto id = text_member(body, "id", wrong);
  auto result = text_member(body, "result", wrong);
  auto detail = text_member(body, "detail", wrong);
  if (!id || wrong) return bad("ending an activity needs its id (result and detail are optional texts)");
  if (!store_.end_activity(*id, result.value_or("ok"), detail))
    return fail(404, "no running activity has the id " + *id);
  return ok(store_.status());
}

Response Router::dev_state(const nlohmann::json& body) {
  if (auto error = invalid_state_change(body)) return bad(*error);

  if (body.contains("name")) store_.set_name(body["name"]);
  if (body.contains("version")) store_.set_version(body["version"]);
  if (body.contains("updating"))
    store_.set_updating(body["updating"].is_null() ? std::nullopt
                                                   : std::optional<std::string>(body["updating"].get<std::string>()));
  auto flag = [&](const char* name) {
    return body.contains(name) ? std::optional<bool>(body[name].get<bool>()) : std::nullopt;
  };
  store_.set_permissions(flag("screen"), flag("accessibility"));

  if (body.contains("server"))
    store_.pair(body["server"]);
  else if (body.value("paired", false))
    store_.pair(store_.server().value_or(kDefaultServer));
  else if (body.contains("paired"))
    store_.unpair();

  if (body.contains("paused")) {
    const auto& paused = body["paused"];
    if (paused.is_boolean())
      paused.get<bool>() ? store_.pause_until_resumed() : store_.resume();
    else if (paused.get<double>() == 0)
      store_.resume();
    else
      store_.pause_for(std::chrono::milliseconds(std::llround(paused.get<double>() * 60'000)));
  }

  if (body.contains("state"))
    store_.force_state(body["state"].is_null() ? std::nullopt
                                               : std::optional<std::string>(body["state"].get<std::string>()));
  return ok(store_.status());
}

Response Router::dev_hang(const nlohmann::json& body) {
  bool wrong = false;
  auto path = text_member(body, "path", wrong);
  auto ms = body.contains("ms") ? whole_number(body["ms"], 0, kMaxHangMs) : std::nullopt;
  auto count = body.contains("count") ? whole_number(body["count"], 1, 1'000'000) : std::optional<long>(1);
  if (!path || path->empty() || path->front() != '/' || !ms || !count)
    return bad("hang needs path (beginning with /), ms (0 to 600000) and optionally count (1 or more)");
  std::lock_guard lock(hangs_mutex_);
  hangs_[*path] = {*ms, *count};
  return ok({{"ok", true}});
}

Response Router::dev_exit(const nlohmann::json& body) {
  // 0 to 255 is the range a process can hand to its parent as an exit status.
  auto status = body.contains("status") ? whole_number(body["status"], 0, 255) : std::nullopt;
  auto restart = body.find("restart_app");
  bool restart_app = restart != body.end() && restart->is_boolean() && restart->get<bool>();
  if (!status || (restart != body.end() && !restart->is_boolean()))
    return bad("exit needs status (0 to 255) and optionally restart_app (true or false)");
  Response reply = ok({{"ok", true}});
  // The status and the flag are captured by value because the request body is gone when this runs.
  // The marker file is created before the exit, so whoever waits for the process to end finds it
  // in place.
  reply.after = [this, code = static_cast<int>(*status), restart_app] {
    if (restart_app) {
      // Only the file's existence matters: nothing is written to it, and one that is already there
      // is left as it is. If it can't be created the daemon exits all the same.
      int fd = ::open((data_dir_ / "restart-app").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    exit_daemon_(code);
  };
  return reply;
}

Response Router::dev_simulate(const nlohmann::json& body) {
  auto it = body.find("on");
  if (it == body.end() || !it->is_boolean()) return bad("on must be true or false");
  simulation_.set_on(it->get<bool>());
  return ok({{"ok", true}});
}

Response Router::dev_pointer(const nlohmann::json& body) {
  // `raw` wins when both members are sent. It goes out without the "data: " prefix and the blank
  // line, so a test can send broken or partial records.
  if (auto raw = body.find("raw"); raw != body.end()) {
    if (!raw->is_string()) return bad("raw must be a text");
    return ok({{"ok", true}, {"streams", pointer_.write_raw(raw->get<std::string>())}});
  }
  if (auto record = body.find("record"); record != body.end()) {
    // When the record went out on the streams, so a measurement can start there.
    const std::int64_t written = vantorel::monotonic_ns();
    const std::size_t streams = pointer_.announce(*record);
    return ok({{"ok", true}, {"streams", streams}, {"written_ns", written}});
  }
  return bad("send a record (any JSON value) or raw (a text)");
}

Response Router::dev_pair_now(const nlohmann::json& body) {
  bool wrong = false;
  auto server = text_member(body, "server", wrong);
  if (wrong || (server && !valid_server(*server)))
    return bad("That server address isn't valid. It must begin with http:// or https://.");
  // Without a server the pairing keeps the one it has, as a pairing finished on the phone would.
  store_.pair(server ? *server : store_.server().value_or(kDefaultServer));
  return ok(store_.status());
}

Response Router::dev_flood(const nlohmann::json& body) {
  const auto record = body.find("record");
  const auto rate = body.find("per_second");
  const auto seconds = body.find("seconds");
  // The order of the tests matters: the iterators are compared with end() before they are used,
  // and the types are checked before get() reads the numbers.
  if (record == body.end() || rate == body.end() || seconds == body.end() || !rate->is_number_unsigned() ||
      !seconds->is_number() || rate->get<std::size_t>() > 1'000'000 || seconds->get<double>() < 0 ||
      seconds->get<double>() > 3600)
    return bad("a flood needs a record, per_second (up to 1000000) and seconds (up to 3600)");
  // Returns at once, with the writing done on a thread of its own, so the reply says that the
  // flood has started and not that it is over.
  pointer_.flood(*record, rate->get<std::size_t>(), seconds->get<double>());
  return ok({{"ok", true}});
}

Response Router::dev_padding(const nlohmann::json& body) {
  const auto bytes = body.find("bytes");
  // 256 shifted left by 20 is 256 × 1,048,576 = 268,435,456, the number given in the message.
  if (bytes == body.end() || !bytes->is_number_unsigned() || bytes->get<std::size_t>() > (std::size_t{256} << 20))
    return bad("padding needs bytes, a whole number up to 268435456");
  store_.set_padding(bytes->get<std::size_t>());
  return ok(store_.status());
}

Response Router::dev_fork(const nlohmann::json& body) {
  const auto leave = body.find("leave_group");
  if (leave != body.end() && !leave->is_boolean()) return bad("leave_group must be true or false");
  // The child stays in the daemon's session unless leave_group is present and true.
  return ok({{"pid", fork_lingering_child(leave != body.end() && leave->get<bool>())}});
}

}  // namespace vord
