// SPDX-License-Identifier: LGPL-2.1-or-later
// Workers as callbacks of the process's thread pool. A thread that ends
// takes the loader lock, to tell every DLL that it is leaving; FreeLibrary
// holds that lock while the DLL's static destructors join the workers of the
// codec sessions a host left open, so a worker that was a thread of its own
// would wait for the lock and its joiner for it. A pool thread does not end
// with its callback, and the pool tells the joiner that the callback has
// returned only once the thread has left the callback, and with it the DLL's
// code: the joiner waits on a mutex that the callback holds and that the pool
// releases after it (ReleaseMutexWhenCallbackReturns), as Microsoft advises
// for code that a DLL's unload may race. At process exit the system ends the
// pool's threads before the DLL's clean-up runs, and a mutex whose owner has
// ended is abandoned, so that a wait on it returns then too (WAIT_ABANDONED).
#include "quicktime/core/worker_thread.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>
#include <utility>

namespace qt {

namespace {

struct WorkerStart {
  unsigned(__stdcall* routine)(void*);
  void* argument;
  HANDLE finished;  // held by the callback until it has returned
  HANDLE holding;   // set once the callback holds `finished`
};

void CALLBACK runWorker(PTP_CALLBACK_INSTANCE instance, void* context) {
  WorkerStart& start = *static_cast<WorkerStart*>(context);
  // Workers serve for long: the pool keeps another thread for the next one.
  CallbackMayRunLong(instance);
  WaitForSingleObject(start.finished, INFINITE);  // nobody holds it yet
  ReleaseMutexWhenCallbackReturns(instance, start.finished);
  const auto routine = start.routine;
  void* const argument = start.argument;
  SetEvent(start.holding);  // `start` is its starter's again
  routine(argument);
}

}  // namespace

void* startWorker(unsigned(__stdcall* routine)(void*), void* argument) {
  WorkerStart start{routine, argument, CreateMutexW(nullptr, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // The starter waits until the callback holds the mutex, so that a join
  // cannot take it first.
  const bool started = start.finished && start.holding && TrySubmitThreadpoolCallback(runWorker, &start, nullptr);
  if (started) WaitForSingleObject(start.holding, INFINITE);
  if (start.holding) CloseHandle(start.holding);
  if (!started && start.finished) CloseHandle(start.finished);
  return started ? start.finished : nullptr;
}

struct WorkerThread::Running {
  std::function<void()> job;
  HANDLE finished = nullptr;

  static unsigned __stdcall run(void* running) {
    static_cast<Running*>(running)->job();
    return 0;
  }
};

WorkerThread::WorkerThread(std::function<void()> job) : running_(new Running{std::move(job)}) {
  running_->finished = startWorker(Running::run, running_.get());
  if (!running_->finished) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

WorkerThread::~WorkerThread() { join(); }

WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;

void WorkerThread::join() {
  if (!running_ || !running_->finished) return;
  if (WaitForSingleObject(running_->finished, INFINITE) == WAIT_OBJECT_0) ReleaseMutex(running_->finished);
  CloseHandle(running_->finished);
  running_->finished = nullptr;
}

}  // namespace qt
