// SPDX-License-Identifier: LGPL-2.1-or-later
// The Memory Manager: relocatable blocks (handles) and fixed blocks (pointers).
// Every call records its result for MemError().
#pragma once

#include <memory>

#include "quicktime/core/mac_types.h"

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* source, void* destination, Size byteCount);

// The result of the latest memory call: noErr, memFullErr, paramErr, nilHandleErr or memWZErr.
// memWZErr: a handle or pointer that this Memory Manager did not make, or has
// disposed of already, which it refuses without reading through it.
OSErr MemError();

namespace qt {

struct HandleDisposer {
  void operator()(char** h) const { DisposeHandle(h); }
};
struct PtrDisposer {
  void operator()(char* p) const { DisposePtr(p); }
};
// Owners for blocks used inside the library.
using UniqueHandle = std::unique_ptr<char*, HandleDisposer>;
using UniquePtr = std::unique_ptr<char, PtrDisposer>;

}  // namespace qt
