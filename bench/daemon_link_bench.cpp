// Timings of the paths the app walks on every status poll and every page load: one request to the
// development daemon, the decompression of an embedded asset, and the tray's view of a record.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/tray_status.h"
#include "config/config.h"
#include "daemon/vord_client.h"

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

}  // namespace

int main(int argc, char** argv) {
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
