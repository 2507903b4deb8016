#include "shell/core/command_pool.h"

#include <system_error>

namespace vantorel::shell::core {

CommandPool::CommandPool(Limits limits) : limits_(limits) {}

CommandPool::~CommandPool() {
  std::map<std::thread::id, std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& [id, thread] : threads) thread.join();
}

bool CommandPool::run(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  reap(lock);
  if (stopping_) return false;
  if (jobs_.size() < idle_) {
    jobs_.push_back(std::move(job));
    lock.unlock();
    wake_.notify_one();
    return true;
  }
  if (threads_.size() - finished_.size() >= limits_.most) return false;
  jobs_.push_back(std::move(job));
  try {
    std::thread thread([this] { work(); });
    const auto id = thread.get_id();
    threads_.emplace(id, std::move(thread));
  } catch (const std::system_error&) {
    jobs_.pop_back();
    return false;
  }
  return true;
}

std::size_t CommandPool::workers() {
  std::lock_guard lock(mutex_);
  return threads_.size() - finished_.size();
}

void CommandPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      ++idle_;
      const bool woken = wake_.wait_for(lock, limits_.linger, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      const std::size_t alive = threads_.size() - finished_.size();
      if (stopping_ || (!woken && alive > limits_.kept)) {
        if (!stopping_) finished_.push_back(std::this_thread::get_id());
        return;
      }
      if (jobs_.empty()) continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the worker waits again
    lock.lock();
  }
}

void CommandPool::reap(std::unique_lock<std::mutex>& lock) {
  if (finished_.empty()) return;
  std::vector<std::thread> ended;
  for (const auto id : finished_) {
    auto found = threads_.find(id);
    ended.push_back(std::move(found->second));
    threads_.erase(found);
  }
  finished_.clear();
  lock.unlock();
  for (auto& thread : ended) thread.join();
  lock.lock();
}

}  // namespace vantorel::shell::core
