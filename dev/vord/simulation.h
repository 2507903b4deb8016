#pragma once

// Simulated agents: while the computer is paired and not paused they start commands,
// screenshots, app use and now and then a control session that announces its pointer, and each
// activity ends into the history as ok, failed or refused. Every choice comes from one seeded
// generator, so a seed replays the same choices.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>

#include "dev/vord/pointer_streams.h"
#include "dev/vord/store.h"

namespace vord {

class Simulation {
 public:
  static constexpr int kMaxRunning = 3;

  // Starts the simulation's thread.
  Simulation(Store& store, PointerStreams& pointer, std::uint32_t seed, bool on);

  // Off: no new activity starts; those already running end on their own.
  void set_on(bool on);

 private:
  struct Plan;

  void run();
  Plan draw_plan();
  void carry_out(Plan plan);

  Store& store_;
  PointerStreams& pointer_;
  std::mt19937 random_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool on_;
  int running_ = 0;
};

}  // namespace vord
