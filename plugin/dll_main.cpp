// SPDX-License-Identifier: LGPL-2.1-or-later
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "quicktime/core/worker_thread.h"

// The library keeps no per-thread state. Its threads are workers of the
// thread pool (see dll_threads.cpp), which the static destructors that run
// at FreeLibrary can join under the loader lock. At the process's exit
// (`reserved` set) those threads have gone already.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH)
    DisableThreadLibraryCalls(instance);
  if (reason == DLL_PROCESS_DETACH && reserved)
    qt::markWorkersEnded();
  return TRUE;
}
