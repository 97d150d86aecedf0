// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/slice_workers.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "quicktime/core/worker_thread.h"

namespace qt {

// Spreads numbered slices over the calling thread and a set of kept threads, which share one
// counter under one mutex. run() publishes the job, advances round and wakes the threads; each
// taker claims a number with the lock held and runs it unlocked. run() returns once no slice is
// left or running, so the job need only outlive the call. Calls on one object must not overlap, as
// they share this state.
struct SliceWorkers::Pool {
  std::mutex mutex;
  std::condition_variable wake, done;
  std::vector<WorkerThread> threads;
  const std::function<void(int)>* job = nullptr;
  int slices = 0, next = 0, running = 0;
  unsigned round = 0;
  bool stopping = false;

  // Takes slices until none is left; called with the lock held.
  void work(std::unique_lock<std::mutex>& lock) {
    while (next < slices) {
      const int slice = next++;
      // Counted before unlocking: next may already equal slices while this one still runs.
      ++running;
      lock.unlock();
      (*job)(slice);
      lock.lock();
      --running;
    }
    if (running == 0) done.notify_all();
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex);
    // A thread that first gets the lock after a round began counts it as seen and joins from the
    // next.
    unsigned seen = round;
    for (;;) {
      wake.wait(lock, [&] { return stopping || round != seen; });
      if (stopping) return;
      seen = round;
      work(lock);
    }
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the lock, so that a thread between its test and its sleep cannot miss the wake.
      stopping = true;
    }
    wake.notify_all();
    for (WorkerThread& t : threads) t.join();
  }
};

SliceWorkers::SliceWorkers() = default;
SliceWorkers::~SliceWorkers() {
  // Past a process's exit, the threads have gone with their locks held or not.
  if (workersHaveEnded()) static_cast<void>(pool_.release());
}

void SliceWorkers::run(int threads, int slices, const std::function<void(int)>& job) {
  if (threads > 1 && !pool_) pool_.reset(new (std::nothrow) Pool);
  if (threads <= 1 || slices <= 1 || !pool_) {
    for (int s = 0; s < slices; ++s) job(s);
    return;
  }
  Pool& p = *pool_;
  try {
    while (int(p.threads.size()) < threads - 1) p.threads.emplace_back([&p] { p.serve(); });
  } catch (const std::system_error&) {
    // The threads there are do the work.
  } catch (const std::bad_alloc&) {
  }
  std::unique_lock<std::mutex> lock(p.mutex);
  p.job = &job;
  p.slices = slices;
  p.next = 0;
  ++p.round;
  p.wake.notify_all();
  p.work(lock);
  p.done.wait(lock, [&] { return p.next >= p.slices && p.running == 0; });
  p.job = nullptr;
}

}  // namespace qt
