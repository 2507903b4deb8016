// Timings of the paths the app walks on every status poll and every page load: one request to the
// development daemon (and the same request made with libcurl, the yardstick for the client), the
// decompression of an embedded asset, the tray's view of a record, and the floor of any message
// between two processes: one write and read on a Unix socket.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include "app/tray_status.h"
#include "config/config.h"
#include "daemon/vord_client.h"
#include "shell/gtk/window/matte/matted_view.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantorel::daemon::VordClient;

// The development daemon in a home of its own, with no simulated agents so every answer is alike.
class DevDaemon {
 public:
  DevDaemon() {
    char pattern[] = "/tmp/vantorel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("VORD_DEV_SIMULATE", "0", 1);
    char program[] = VORD_EXECUTABLE;
    char run[] = "run";
    char app[] = "--app";
    char* argv[] = {program, run, app, nullptr};
    if (::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }

  ~DevDaemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!home_.empty()) {
      std::error_code ignored;
      fs::remove_all(home_, ignored);
    }
  }

  DevDaemon(const DevDaemon&) = delete;
  DevDaemon& operator=(const DevDaemon&) = delete;

  // Polls until the daemon answers /status, giving up after a generous deadline.
  bool wait_ready() const {
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (VordClient::request("GET", "/status")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string home_;
  pid_t pid_ = -1;
};

void BM_StatusRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    auto answer = VordClient::request("GET", "/status");
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(answer.value());
  }
}
BENCHMARK(BM_StatusRoundTrip)->UseRealTime();

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The same exchange through libcurl: one connection per request, as the app's client makes, and the
// body parsed into the same JSON value.
void BM_StatusRoundTripCurl(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  const std::string socket = vantorel::daemon::socket_path().string();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, socket.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, "http://vord/status");
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (const CURLcode code = curl_easy_perform(curl); code != CURLE_OK) {
      state.SkipWithError(curl_easy_strerror(code));
      break;
    }
    benchmark::DoNotOptimize(nlohmann::json::parse(body));
  }
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_StatusRoundTripCurl)->UseRealTime();

// A round trip of one byte between two processes on a socket pair; half of it is what any
// message from one process to another costs on this machine.
void BM_SocketRoundTrip(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pair[0]);
    char byte = 0;
    while (::read(pair[1], &byte, 1) == 1 && ::write(pair[1], &byte, 1) == 1) {
    }
    ::_exit(0);
  }
  ::close(pair[1]);
  char byte = 'x';
  for (auto _ : state) {
    if (::write(pair[0], &byte, 1) != 1 || ::read(pair[0], &byte, 1) != 1) {
      state.SkipWithError("the echoing process went away");
      break;
    }
  }
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
}
BENCHMARK(BM_SocketRoundTrip)->UseRealTime();

void BM_ReadAsset(benchmark::State& state, const char* path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto asset = vantorel::config::read_asset(path);
    if (!asset) {
      state.SkipWithError("asset not embedded");
      break;
    }
    bytes = asset->size();
    benchmark::DoNotOptimize(asset->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["size"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_ReadAsset, app_js, "/app.js");
BENCHMARK_CAPTURE(BM_ReadAsset, logo_png, "/logo.png");

// The status poller's path for each record: parse the body, then derive the tray's key.
void BM_StatusToTrayKey(benchmark::State& state) {
  auto record = VordClient::request("GET", "/status");
  if (!record) {
    state.SkipWithError(record.error().c_str());
    return;
  }
  const std::string body = record.value().dump();
  for (auto _ : state) {
    auto view = vantorel::app::tray_view_for(nlohmann::json::parse(body));
    benchmark::DoNotOptimize(view.key);
  }
}
BENCHMARK(BM_StatusToTrayKey);

// A 1280 x 800 window's drawings over black and over white, clear but for a hand-sized patch of
// opaque, half-covered and shadowed pixels: what the matte works out on each frame where the engine
// redraws the whole view.
struct MatteFrame {
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 800;
  std::vector<std::uint32_t> black = std::vector<std::uint32_t>(kWidth * kHeight, 0xFF000000);
  std::vector<std::uint32_t> white = std::vector<std::uint32_t>(kWidth * kHeight, 0xFFFFFFFF);
  std::vector<std::uint32_t> out = std::vector<std::uint32_t>(kWidth * kHeight);
  MatteFrame() {
    for (int y = 300; y < 380; ++y) {
      for (int x = 600; x < 700; ++x) {
        const int i = y * kWidth + x;
        const int kind = (x + y) % 3;
        black[i] = kind == 0 ? 0xFF3D8BFF : kind == 1 ? 0xFF000080 : 0xFF000000;
        white[i] = kind == 0 ? 0xFF3D8BFF : kind == 1 ? 0xFF7F7FFF : 0xFFA6A6A6;
      }
    }
  }
};

void BM_MatteCombineWindow(benchmark::State& state) {
  MatteFrame frame;
  for (auto _ : state) {
    for (int row = 0; row < MatteFrame::kHeight; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * MatteFrame::kWidth;
      vantorel::shell::gtk::MattedView::combine(&frame.black[at], &frame.white[at], &frame.out[at], MatteFrame::kWidth);
    }
    benchmark::DoNotOptimize(frame.out.data());
  }
}
BENCHMARK(BM_MatteCombineWindow);

// The floor for it: the same window's pixels copied once, the least any drawing of it does.
void BM_MatteCopyWindow(benchmark::State& state) {
  MatteFrame frame;
  for (auto _ : state) {
    std::memcpy(frame.out.data(), frame.black.data(), frame.black.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(frame.out.data());
  }
}
BENCHMARK(BM_MatteCopyWindow);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DevDaemon daemon;
  if (!daemon.wait_ready()) {
    std::fprintf(stderr, "the development daemon did not answer on its socket\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
