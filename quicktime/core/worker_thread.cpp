// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/worker_thread.h"

#include <thread>
#include <utility>

namespace qt {

// The job runs on a std::thread held through a pointer, so a moved-from owner has nothing left to
// join and its destructor does nothing.
struct WorkerThread::Running {
  std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> job) : running_(new Running{std::thread(std::move(job))}) {}

WorkerThread::~WorkerThread() { join(); }

WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;

void WorkerThread::join() {
  if (running_ && running_->thread.joinable()) running_->thread.join();
}

}  // namespace qt
