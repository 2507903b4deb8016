#include "shell/gtk/app/main_queue.h"

#include <glib.h>

namespace vantorel::shell::gtk {

std::shared_ptr<MainQueue> MainQueue::create() { return std::shared_ptr<MainQueue>(new MainQueue()); }

void MainQueue::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  lock.unlock();
  // The idle source keeps the queue alive until it has run.
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, new std::shared_ptr<MainQueue>(shared_from_this()),
                  [](void* data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
}

int MainQueue::drain(void* self) {
  (*static_cast<std::shared_ptr<MainQueue>*>(self))->run_batch();
  return G_SOURCE_REMOVE;
}

void MainQueue::run_batch() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    scheduled_ = false;
  }
  // Tasks posted while this batch runs go into a new batch behind it, so the order holds.
  for (auto& task : batch) task();
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
}

}  // namespace vantorel::shell::gtk
