#include "daemon/vord_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <variant>

#include "base/unique_fd.h"
#include "daemon/line_reader.h"
#include "daemon/peer_credentials.h"
#include "daemon/status_poller.h"
#include "tests/unit/daemon/test_support.h"
#include "tests/unit/support/unix_socket.h"

namespace vantorel::daemon {
namespace {

using nlohmann::json;
using testing::TempHome;

// A failure is recorded without stopping the test, since a function that returns a value can't use
// the ASSERT macros. The caller then goes on with an invalid descriptor.
UniqueFd listen_at(const std::filesystem::path& path) {
  UniqueFd fd = vantorel::testing::listen_unix(path);
  if (!fd.valid()) ADD_FAILURE() << "cannot listen at " << path << ": " << std::strerror(errno);
  return fd;
}

// The daemon's end of one exchange: takes the whole request, answers with scripted bytes, ends
// its side of the stream and waits for the client to close.
class ScriptedPeer {
 public:
  // Listening starts here and not in the thread, so a client may connect as soon as the
  // constructor returns. Its connection waits in the backlog until exchange() accepts it.
  ScriptedPeer() : listener_(listen_at(socket_path())) {}
  ~ScriptedPeer() {
    // The thread works on this object's members, so it has to end before they are destroyed.
    if (thread_.joinable()) thread_.join();
  }

  // Call at most once before the join: assigning to a std::thread that is still joinable ends the
  // process.
  void serve(std::string response) {
    thread_ = std::thread([this, response = std::move(response)] { exchange(response); });
  }

  // The bytes the client sent; empty when no client came.
  std::string request() {
    // request_ is written by the thread without a lock. The join is what makes reading it here
    // well defined, and a second call simply finds nothing left to join.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void exchange(const std::string& response) {
    pollfd waiting{listener_.get(), POLLIN, 0};
    // Bounds the wait for a client to 20 seconds. Without it, a client that fails before
    // connecting would leave the join in request() or the destructor waiting for good.
    if (::poll(&waiting, 1, 20000) != 1) return;
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Bounds each read the same way, so a client that stays connected but silent can't hang the
    // test.
    const timeval timeout{20, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The full request size, unknown until the blank line has arrived. npos keeps the loop reading
    // until then.
    std::size_t wanted = std::string::npos;
    char chunk[4096];
    while (wanted == std::string::npos || request_.size() < wanted) {
      const ssize_t got = ::read(connection.get(), chunk, sizeof chunk);
      if (got <= 0) break;
      request_.append(chunk, static_cast<std::size_t>(got));
      const std::size_t head_end = request_.find("\r\n\r\n");
      if (wanted == std::string::npos && head_end != std::string::npos) {
        const std::size_t length = request_.find("Content-Length: ");
        // Head, blank line and body together. "Content-Length: " is 16 characters long, and stoul
        // stops at the CR after the digits. For POST /pause, head_end is 103 and the length 16, so
        // wanted is 103 + 4 + 16 = 123.
        wanted = head_end + 4 + std::stoul(request_.substr(length + 16));
      }
    }
    // send may take only part of a long answer. A client that gives up early closes its end, and
    // MSG_NOSIGNAL turns that into a failed send instead of a SIGPIPE that would end the test
    // program.
    for (std::string_view rest = response; !rest.empty();) {
      const ssize_t sent = ::send(connection.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(connection.get(), SHUT_WR);
    // The client has seen the end of the stream by now, so this read returns once it closes its
    // own end, or after the receive timeout.
    while (::read(connection.get(), chunk, sizeof chunk) > 0) {
    }
  }

  UniqueFd listener_;
  std::thread thread_;
  std::string request_;
};

// `headers` must carry a CRLF after each of its lines. The CRLF added last then forms the blank
// line that ends the head.
std::string head(std::string_view status, std::string_view headers) {
  return std::string(status) + "\r\n" + std::string(headers) + "\r\n";
}

std::string answer(std::string_view body, std::string_view status = "HTTP/1.1 200 OK") {
  return head(status, "Content-Length: " + std::to_string(body.size()) + "\r\n") + std::string(body);
}

// A JSON value can itself be a string, so the case tables use value() and error() to say which of
// the two is meant.
struct Expected {
  std::variant<json, std::string> outcome;  // a value, or an error text
};
Expected value(json v) { return {std::move(v)}; }
Expected error(std::string text) { return {std::move(text)}; }

// The ASSERT macros leave only this function, so after a failed case the calling loop still runs
// the rest. `name` tells which case it was.
void expect_outcome(const Result<json>& result, const Expected& expected, const std::string& name) {
  if (const auto* v = std::get_if<json>(&expected.outcome)) {
    ASSERT_TRUE(result.ok()) << name << ": " << result.error();
    EXPECT_EQ(result.value(), *v) << name;
  } else {
    ASSERT_FALSE(result.ok()) << name << ": " << result.value().dump();
    EXPECT_EQ(result.error(), std::get<std::string>(expected.outcome)) << name;
  }
}

class VordClientTest : public ::testing::Test {
 protected:
  Result<json> exchange(std::string response, std::string_view method = "GET", std::string_view path = "/status",
                        const std::optional<json>& body = std::nullopt) {
    ScriptedPeer peer;
    peer.serve(std::move(response));
    auto result = VordClient::request(method, path, body);
    last_request = peer.request();
    return result;
  }

  TempHome home;
  std::string last_request;
};

// Compares whole requests byte for byte. The pairing body is written with "server" first but
// expected with "code" first, because nlohmann's json keeps object keys sorted. A null member is
// still sent, as 16 bytes of body, while no body at all gives length 0.
TEST_F(VordClientTest, SendsTheFixedRequestHeadAndCompactSortedBody) {
  struct Case {
    std::string method, path;
    std::optional<json> body;
    std::string bytes;
  } cases[] = {
      {"GET", "/status", std::nullopt,
       "GET /status HTTP/1.1\r\nHost: vord\r\nConnection: close\r\n"
       "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
      {"POST", "/pause", json{{"minutes", nullptr}},
       "POST /pause HTTP/1.1\r\nHost: vord\r\nConnection: close\r\n"
       "Content-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"minutes\":null}"},
      {"POST", "/pair", json{{"server", "https://ex.test"}, {"code", "ABCD1234"}},
       "POST /pair HTTP/1.1\r\nHost: vord\r\nConnection: close\r\n"
       "Content-Type: application/json\r\nContent-Length: 46\r\n\r\n"
       "{\"code\":\"ABCD1234\",\"server\":\"https://ex.test\"}"},
      {"GET", "/history?limit=300", std::nullopt,
       "GET /history?limit=300 HTTP/1.1\r\nHost: vord\r\nConnection: close\r\n"
       "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto result = exchange(answer("{}"), c.method, c.path, c.body);
    EXPECT_TRUE(result.ok()) << c.path << ": " << result.error();
    EXPECT_EQ(last_request, c.bytes);
  }
}

TEST_F(VordClientTest, AnswersAreJudgedByTheirBodyAlone) {
  const std::string long_text(20000, 'x');
  const std::string long_header = "X-Padding: " + std::string(10000, 'p') + "\r\n";
  struct Case {
    std::string name, response;
    Expected expected;
  } cases[] = {
      {"404 with an error member", answer(R"({"error":"no such route"})", "HTTP/1.1 404 Not Found"),
       error("no such route")},
      {"500 with a status record", answer(R"({"state":"idle"} )", "HTTP/1.1 500 Oops"), value({{"state", "idle"}})},
      {"a status line that is not one", head("nonsense", "Content-Length: 2\r\n") + "[]", value(json::array())},
      {"a blank first line ends the head at once", "\r\nContent-Length: 2\r\n\r\n[]",
       error("EOF while parsing a value at line 1 column 0")},
      {"error member that is a number", answer(R"({"error":5})"), value({{"error", 5}})},
      {"error member that is null", answer(R"({"error":null})"), value({{"error", nullptr}})},
      {"an array holding an error object", answer(R"([{"error":"x"}])"), value(json::array({{{"error", "x"}}}))},
      {"bytes after the announced length are never read",
       head("HTTP/1.1 200 OK", "Content-Length: 2\r\n") + "{}garbage", value(json::object())},
      {"body longer than the read buffer", answer("\"" + long_text + "\""), value(long_text)},
      {"head line longer than the read buffer", head("HTTP/1.1 200 OK", long_header + "Content-Length: 4\r\n") + "true",
       value(true)},
      {"LF without CR ends head lines", "HTTP/1.1 200 OK\nContent-Length: 1\n\n7", value(7)},
      {"white space after the value", answer("{} \r\n\t"), value(json::object())},
  };
  for (const auto& c : cases) expect_outcome(exchange(c.response), c.expected, c.name);
}

TEST_F(VordClientTest, ReadsContentLengthByItsOwnRules) {
  const std::string empty_body = "EOF while parsing a value at line 1 column 0";
  struct Case {
    std::string header;
    Expected expected;
  } cases[] = {
      {"Content-Length: 2", value(json::object())},
      {"content-length: 2", value(json::object())},
      {"CONTENT-LENGTH: 2", value(json::object())},
      {"cOnTeNt-LeNgTh:2", value(json::object())},
      {"Content-Length:   +2   ", value(json::object())},
      {"Content-Length: 0002", value(json::object())},
      {"Content-Length: 1\r\nContent-Length: 2", value(json::object())},
      {"Content-Length: 2\r\nContent-Length: x", error(empty_body)},
      {"Content-Length: -2", error(empty_body)},
      {"Content-Length: 2x", error(empty_body)},
      {"Content-Length: 2 2", error(empty_body)},
      {"Content-Length: +", error(empty_body)},
      {"Content-Length: ++2", error(empty_body)},
      {"Content-Length:", error(empty_body)},
      {"Content-Length: 18446744073709551616", error(empty_body)},
      {" Content-Length: 2", error(empty_body)},
      {"Content-Length : 2", error(empty_body)},
      {"Content-Lengths: 2", error(empty_body)},
      {"X-Content-Length: 2", error(empty_body)},
      {"Content-Length 2", error(empty_body)},
  };
  for (const auto& c : cases) {
    // The body is always there; only a length of 2 reads it.
    const std::string response = head("HTTP/1.1 200 OK", c.header + "\r\n") + "{}";
    expect_outcome(exchange(response), c.expected, c.header);
  }
  expect_outcome(exchange(head("HTTP/1.1 200 OK", "Content-Type: application/json\r\n")), error(empty_body),
                 "no Content-Length at all");
}

TEST_F(VordClientTest, ShortAndBrokenAnswersEndWithTheirOwnTexts) {
  struct Case {
    std::string name, response;
    Expected expected;
  } cases[] = {
      {"nothing at all", "", error("vord's answer was cut short")},
      {"head without its blank line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", error("vord's answer was cut short")},
      {"last head line without LF", "HTTP/1.1 200 OK\r\nContent-Length: 2", error("vord's answer was cut short")},
      {"body shorter than announced", head("HTTP/1.1 200 OK", "Content-Length: 10\r\n") + "{\"a\"",
       error("failed to fill whole buffer")},
      {"head line that is not UTF-8", "HTTP/1.1 200 OK\r\nX-Name: \xC3\x28\r\n\r\n",
       error("stream did not contain valid UTF-8")},
      {"status line with an overlong form", "HTTP/1.1 200 \xC0\xAF\r\n\r\n",
       error("stream did not contain valid UTF-8")},
      {"a head line that never ends",
       "HTTP/1.1 200 OK\r\nX-Endless: " + std::string(VordClient::kMaxHeadLineLength, 'x'),
       error("vord sent a line longer than 16384 bytes")},
      {"a head of more lines than allowed",
       "HTTP/1.1 200 OK\r\n" +
           [] {
             std::string lines;
             for (std::size_t i = 1; i < VordClient::kMaxHeadLines; ++i)
               lines += "X-Line: " + std::to_string(i) + "\r\n";
             return lines;
           }() +
           "Content-Length: 2\r\n\r\n{}",
       error("vord's answer head has more than 100 lines")},
      {"a head cut after a CR", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r", error("vord's answer was cut short")},
  };
  for (const auto& c : cases) expect_outcome(exchange(c.response), c.expected, c.name);
}

TEST_F(VordClientTest, AnAnnouncedLengthAboveTheBoundIsRefusedBeforeReading) {
  const std::uint64_t too_long = VordClient::kMaxAnswerLength + 1;
  auto result = exchange(head("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(too_long) + "\r\n") + "{}");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "vord announced an answer of 67108865 bytes, more than the 67108864 "
            "allowed");

  result = exchange(head("HTTP/1.1 200 OK", "Content-Length: 18446744073709551615\r\n"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("more than the 67108864 allowed"), std::string::npos);
}

TEST_F(VordClientTest, BodiesThatAreNotOneJsonValueGiveTheReadersText) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  const auto nested_value = [](int depth) {
    json value = json::array();
    for (int i = 1; i < depth; ++i) value = json::array({value});
    return value;
  };

  struct Case {
    std::string name, body;
    Expected expected;
  } cases[] = {
      {"empty body", "", error("EOF while parsing a value at line 1 column 0")},
      {"white space only", " \n ", error("EOF while parsing a value at line 2 column 1")},
      {"unclosed list", "[1,", error("EOF while parsing a list at line 1 column 3")},
      {"unclosed object", "{\"a\":1", error("EOF while parsing an object at line 1 column 6")},
      {"unclosed string", "\"abc", error("EOF while parsing a string at line 1 column 4")},
      {"a second value", "{} {}", error("trailing characters at line 1 column 4")},
      {"a form feed after the value", "1\f", error("trailing characters at line 1 column 2")},
      {"a NUL after the value", std::string("{}\0", 3), error("unexpected NUL byte at line 1 column 3")},
      {"a NUL inside a string", std::string("\"a\0\"", 4), error("unexpected NUL byte at line 1 column 3")},
      {"128 levels", nested(128), value(nested_value(128))},
      {"129 levels", nested(129), error("recursion limit exceeded at line 1 column 129")},
      {"an object as the 129th level", std::string(128, '[') + "{}" + std::string(128, ']'),
       error("recursion limit exceeded at line 1 column 129")},
      {"brackets inside strings do not count", "[\"[[[[\"," + nested(127) + "]",
       value(json::array({"[[[[", nested_value(127)}))},
  };
  for (const auto& c : cases) expect_outcome(exchange(answer(c.body)), c.expected, c.name);
}

TEST_F(VordClientTest, SyntaxErrorsNameTheLineAndColumn) {
  struct Case {
    std::string body, location;
  } cases[] = {
      {"nope", " at line 1 column 2"},       {"{\n  \"a\": x}", " at line 2 column 8"},
      {"[1,\n2,\n]", " at line 3 column 1"}, {"{\"a\" 1}", " at line 1 column 6"},
      {"\"\xFF\"", " at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto result = exchange(answer(c.body));
    ASSERT_FALSE(result.ok()) << c.body;
    const std::string& text = result.error();
    ASSERT_GT(text.size(), c.location.size()) << text;
    EXPECT_EQ(text.substr(text.size() - c.location.size()), c.location) << c.body;
    EXPECT_TRUE(text.find("json.exception") == std::string::npos) << text;
  }
}

TEST_F(VordClientTest, NoDaemonMeansNotRunningYet) {
  auto result = VordClient::request("GET", "/status");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "vord isn't running yet");

  // The socket file is there, but nobody listens on it any more.
  listen_at(socket_path()).reset();
  // Makes sure the second call meets a socket file without a listener and doesn't just repeat the
  // first case, where the file was missing.
  ASSERT_TRUE(std::filesystem::exists(socket_path()));
  result = VordClient::request("GET", "/status");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "vord isn't running yet");
}

TEST_F(VordClientTest, ADaemonThatNeverAcceptsMeansNotRunningYet) {
  // A listener with no room left in its backlog: one connection already waits there unaccepted.
  UniqueFd listener = listen_at(socket_path());
  // Calling listen again on a listening socket changes its backlog. On Linux, a backlog of 0 still
  // lets one connection wait.
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  // Non-blocking, so that filling the queue can't itself hang the test.
  UniqueFd waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies no terminating NUL; the zeroed address supplies it.
  std::memcpy(address.sun_path, socket_path().c_str(), socket_path().native().size());
  ASSERT_EQ(::connect(waiting.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // Off this thread, so that a connect that waits for good fails the test instead of hanging it.
  struct Outcome {
    std::atomic<bool> done{false};
    std::optional<std::string> error;
    bool connected = true;
  };
  // Shared with the thread, which is detached: if the wait below fails, the test returns while the
  // thread may still be writing here.
  auto outcome = std::make_shared<Outcome>();
  std::thread([outcome] {
    outcome->connected = VordClient::connect().has_value();
    auto result = VordClient::request("GET", "/status");
    if (!result.ok()) outcome->error = result.error();
    // Stored last. Once the test sees it as true, the plain members written before it can be read
    // without a lock.
    outcome->done = true;
  }).detach();
  ASSERT_TRUE(testing::eventually([&] { return outcome->done.load(); }));
  EXPECT_FALSE(outcome->connected);
  EXPECT_EQ(outcome->error, "vord isn't running yet");
}

TEST_F(VordClientTest, ASocketPathTooLongForTheAddressCountsAsNoDaemon) {
  // The 60 letters with their slash, and the 20 bytes of "/.vantorel/vord.sock", add 81 bytes to
  // the home path.
  const std::filesystem::path deep = home.path() / std::string(60, 'd');
  std::filesystem::create_directories(deep / ".vantorel");
  ::setenv("HOME", deep.c_str(), 1);
  ASSERT_GE(socket_path().native().size(), 104u);
  auto result = VordClient::request("GET", "/status");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "vord isn't running yet");
}

// Peer and client both resolve the relative path against the current directory, so the whole
// exchange has to run before the directory is changed back.
TEST_F(VordClientTest, WithoutHomeTheDataDirectoryIsRelative) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(home.path());
  ::unsetenv("HOME");
  EXPECT_EQ(data_dir(), std::filesystem::path(".vantorel"));
  EXPECT_EQ(socket_path(), std::filesystem::path(".vantorel/vord.sock"));
  auto result = exchange(answer(R"({"state":"idle"})"));
  // Comes before the ASSERT, which may return early and would leave later tests in this test's
  // temporary directory.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), (json{{"state", "idle"}}));
}

TEST_F(VordClientTest, HomeThatIsNotUtf8CountsAsUnset) {
  ::setenv("HOME", "/tmp/\xFF", 1);
  EXPECT_EQ(data_dir(), std::filesystem::path(".vantorel"));
  ::setenv("HOME", home.path().c_str(), 1);
  // The new value shows at once, so data_dir() reads HOME on each call and keeps no earlier
  // result.
  EXPECT_EQ(data_dir(), home.path() / ".vantorel");
}

// Close-on-exec keeps the connection out of programs this process starts. The listener never
// accepts; the backlog is enough for connect to succeed.
TEST_F(VordClientTest, ConnectGivesACloseOnExecSocket) {
  UniqueFd listener = listen_at(socket_path());
  auto socket = VordClient::connect();
  ASSERT_TRUE(socket);
  EXPECT_TRUE(::fcntl(socket->get(), F_GETFD) & FD_CLOEXEC);
}

// The answers end the call at different points: a value, a head cut short, bad JSON and an error
// member. The count covers the whole process, so it also relies on each peer having closed its own
// descriptors before exchange() returns.
TEST_F(VordClientTest, EveryCallClosesItsConnection) {
  const int before = testing::open_descriptor_count();
  for (const std::string& response :
       {answer("{}"), std::string("HTTP/1.1 200 OK\r\n"), answer("{"), answer(R"({"error":"e"})")}) {
    (void)exchange(response);
  }
  (void)VordClient::request("GET", "/status");  // nobody listening
  EXPECT_EQ(testing::open_descriptor_count(), before);
}

TEST_F(VordClientTest, SeveralCallsRunAtOnceOnTheirOwnConnections) {
  // One peer holds its answer until every caller has connected: the calls must overlap.
  UniqueFd listener = listen_at(socket_path());
  constexpr int kCalls = 4;
  std::vector<Result<json>> results(kCalls, Result<json>(Error{"not run"}));
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i) {
    callers.emplace_back(
        [&results, i] { results[static_cast<std::size_t>(i)] = VordClient::request("GET", "/status"); });
  }
  std::vector<UniqueFd> connections;
  for (int i = 0; i < kCalls; ++i) {
    pollfd waiting{listener.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
    connections.emplace_back(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  for (int i = 0; i < kCalls; ++i) {
    const std::string reply = answer(std::to_string(i));
    ASSERT_EQ(::send(connections[static_cast<std::size_t>(i)].get(), reply.data(), reply.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(reply.size()));
  }
  for (auto& caller : callers) caller.join();
  std::vector<int> answers;
  for (const auto& result : results) {
    ASSERT_TRUE(result.ok()) << result.error();
    answers.push_back(result.value().get<int>());
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 3}));
}

// Both a missing daemon and an error answer give the substitute. A good record comes through
// whole, including members the substitute lacks, such as "name".
TEST_F(VordClientTest, APollTakesTheRecordOrTheSubstitute) {
  const json substitute = {{"state", "starting"}, {"activity", json::array()}};
  EXPECT_EQ(poll_status(), substitute) << "no daemon";

  ScriptedPeer failing;
  failing.serve(answer(R"({"error":"busy"})"));
  EXPECT_EQ(poll_status(), substitute);
  EXPECT_EQ(failing.request().substr(0, 24), "GET /status HTTP/1.1\r\nHo");

  // The first peer still exists and its socket file may too, so this relies on listen_unix being
  // able to take over a path already in use.
  ScriptedPeer answering;
  answering.serve(answer(R"({"state":"working","activity":[{}],"name":"n"})"));
  EXPECT_EQ(poll_status(), (json{{"state", "working"}, {"activity", {json::object()}}, {"name", "n"}}));
}

// The user ids must be equal. Root is no exception, and an unknown peer is refused as well.
TEST(PeerCredentialsTest, OnlyThisProcesssUserIsTakenForTheDaemon) {
  EXPECT_TRUE(peer_is_own_user(1000, 1000));
  EXPECT_FALSE(peer_is_own_user(0, 1000));
  EXPECT_FALSE(peer_is_own_user(std::nullopt, 1000));
}

TEST_F(VordClientTest, ASocketOfAnotherUserCountsAsNoDaemon) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  std::filesystem::create_directories(home.data());
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const std::string path = socket_path().native();
  const pid_t other = ::fork();
  if (other == 0) {
    // Bound as root, listening as nobody: the peer credentials come from the listen call.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 || ::listen(fd, 8) != 0) {
      ::_exit(1);
    }
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    for (;;) {
      const int connection = ::accept(fd, nullptr, nullptr);
      const char* reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
      (void)!::write(connection, reply, std::strlen(reply));
      ::close(connection);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's peer did not come up";
  ::close(ready[0]);

  auto result = VordClient::request("GET", "/status");
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "vord isn't running yet");
  EXPECT_FALSE(VordClient::connect());
}

}  // namespace
}  // namespace vantorel::daemon
