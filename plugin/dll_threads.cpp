// SPDX-License-Identifier: LGPL-2.1-or-later
// The threads of FFmpeg (static in the DLL, on Win32 threads of its own) run
// as the library's workers (quicktime/core/worker_thread.h), which can be
// joined under the loader lock: at FreeLibrary the static destructors end
// the codec sessions a host left open, and FFmpeg's frame and slice threads
// would each wait for that lock to exit while their joiner holds it. FFmpeg
// starts its threads with _beginthreadex, and only waits on the handle it
// gets and closes it. The DLL's calls to _beginthreadex go through its own
// import entry (__imp__beginthreadex, and with i686's leading underscore
// __imp___beginthreadex), which this file defines in place of the C
// runtime's, the way mingw-w64's runtime supplies functions of its own.
//
// winpthreads (static too, under std::thread) calls it as well, for threads
// that it starts suspended and then resumes and joins by their handle: those
// are threads of their own, as the C runtime makes them. The library's
// std::threads live within one call (the MACE encoder's second channel), so
// none is left to join at an unload.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "quicktime/core/worker_thread.h"

namespace {

using ThreadRoutine = unsigned(__stdcall*)(void*);

struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
};

DWORD WINAPI runThread(void* parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  return start.routine(start.argument);
}

HANDLE startThread(void* security, unsigned stackSize, ThreadRoutine routine, void* argument, unsigned flags,
                   unsigned* threadId) {
  ThreadStart* start = new (std::nothrow) ThreadStart{routine, argument};
  if (!start) return nullptr;
  static_assert(sizeof(unsigned) == sizeof(DWORD));
  HANDLE thread = CreateThread(static_cast<SECURITY_ATTRIBUTES*>(security), stackSize, runThread, start, flags,
                               reinterpret_cast<DWORD*>(threadId));
  if (!thread) delete start;
  return thread;
}

// _beginthreadex's contract: a handle, or 0 with errno set. A plain start
// (FFmpeg's) gets a worker, a start with flags or a stack size a thread.
uintptr_t __cdecl beginThread(void* security, unsigned stackSize, ThreadRoutine routine, void* argument,
                              unsigned flags, unsigned* threadId) {
  const bool plain = !security && stackSize == 0 && flags == 0;
  if (plain && threadId) *threadId = 0;
  void* handle = plain ? qt::startWorker(routine, argument)
                       : startThread(security, stackSize, routine, argument, flags, threadId);
  if (!handle) errno = EAGAIN;
  return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

extern "C" {
decltype(&beginThread) __MINGW_IMP_SYMBOL(_beginthreadex) = beginThread;
}
