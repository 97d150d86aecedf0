// SPDX-License-Identifier: LGPL-2.1-or-later
// A thread of the library's own, which its owner joins before it lets go of
// what the thread uses. On Windows a worker runs as a callback of the
// process's thread pool, so that joining it waits for the callback to
// return, not for a thread to exit: the static destructors that end the
// codec sessions a host left open run under the loader lock at FreeLibrary,
// where a thread's exit would wait for that lock (see
// worker_thread_windows.cpp). Elsewhere it is a std::thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace qt {

class WorkerThread {
 public:
  // Runs `job` on a thread of its own; std::system_error when none can be
  // started, as std::thread does.
  explicit WorkerThread(std::function<void()> job);
  // Joins it, when not joined yet.
  ~WorkerThread();
  WorkerThread(WorkerThread&&) noexcept;
  WorkerThread& operator=(WorkerThread&&) = delete;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Waits until `job` has returned; once.
  void join();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

// At a Windows process's exit the system ends every thread but the exiting
// one, workers included and wherever they were, before the DLL's clean-up
// runs; the DLL's entry point then says so here. From then on what owns
// workers, or FFmpeg's threads, leaves them and what they share to the
// process's end: waking or waiting for a thread that has gone, or taking a
// lock it held, would not return.
inline std::atomic<bool> workersEnded{false};
inline void markWorkersEnded() { workersEnded.store(true); }
inline bool workersHaveEnded() { return workersEnded.load(); }

#ifdef _WIN32
// The Windows worker beneath, for threads started through a C interface
// (FFmpeg's): runs routine(argument) on the thread pool and returns a
// handle that a wait (WaitForSingleObject) on returns once routine has
// returned, or once the process's exit has ended the thread; the caller
// closes it (CloseHandle). Null when no worker could be started.
void* startWorker(unsigned(__stdcall* routine)(void*), void* argument);
#endif

}  // namespace qt
