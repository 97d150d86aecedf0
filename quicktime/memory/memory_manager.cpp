// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/memory/memory_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"

namespace {

OSErr lastMemoryError = noErr;

OSErr record(OSErr result) {
  lastMemoryError = result;
  return result;
}

// A request that the heap could not serve (not one refused for its size or lock).
template <class Block>
Block outOfMemory() {
  qt::countAllocationFailure();
  record(memFullErr);
  return nullptr;
}

// A handle points at the master pointer, the first member of its block, so
// that the block is found again from the handle alone.
struct HandleBlock {
  char* data = nullptr;
  Size size = 0;
  Size capacity = 0;  // bytes allocated; a locked block may grow back into them
  int lockCount = 0;
};

// A fixed block starts with its size; the caller gets the bytes after it.
struct alignas(std::max_align_t) PtrHeader {
  Size size;
};

// The blocks this Memory Manager made and has not disposed of, by the address
// it handed out. A handle or pointer is looked up here before anything is read
// through it, so that one disposed of already, one made elsewhere, or a pointer
// passed as a handle is refused (memWZErr) without touching its memory.
class LiveBlocks {
 public:
  // False when there is no memory to record the block.
  bool add(const void* address) {
    const std::lock_guard<std::mutex> guard(lock_);
    return qt::guardAllocation([&] {
             addresses_.insert(address);
             return noErr;
           }) == noErr;
  }
  bool contains(const void* address) const {
    const std::lock_guard<std::mutex> guard(lock_);
    return addresses_.count(address) != 0;
  }
  bool remove(const void* address) {
    const std::lock_guard<std::mutex> guard(lock_);
    return addresses_.erase(address) != 0;
  }

 private:
  mutable std::mutex lock_;
  std::unordered_set<const void*> addresses_;
};

// Never destroyed, so that blocks disposed of during static destruction are still found.
LiveBlocks& liveHandles() {
  static LiveBlocks* blocks = new LiveBlocks;
  return *blocks;
}

LiveBlocks& livePointers() {
  static LiveBlocks* blocks = new LiveBlocks;
  return *blocks;
}

HandleBlock* blockOf(Handle h) {
  return (h && liveHandles().contains(h)) ? reinterpret_cast<HandleBlock*>(h) : nullptr;
}

PtrHeader* headerOf(Ptr p) {
  return (p && livePointers().contains(p)) ? reinterpret_cast<PtrHeader*>(p) - 1 : nullptr;
}

// Allocates at least one byte so that an empty block still has an address.
char* allocateBytes(Size byteCount, bool clear) {
  const size_t bytes = byteCount > 0 ? size_t(byteCount) : 1;
  return static_cast<char*>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
}

Handle newHandle(Size byteCount, bool clear) {
  if (byteCount < 0) {
    record(paramErr);
    return nullptr;
  }
  auto* block = new (std::nothrow) HandleBlock;
  char* data = block ? allocateBytes(byteCount, clear) : nullptr;
  if (!data || !liveHandles().add(&block->data)) {
    std::free(data);
    delete block;
    return outOfMemory<Handle>();
  }
  block->data = data;
  block->size = byteCount;
  block->capacity = byteCount;
  record(noErr);
  return &block->data;
}

Ptr newPtr(Size byteCount, bool clear) {
  if (byteCount < 0) {
    record(paramErr);
    return nullptr;
  }
  const size_t total = sizeof(PtrHeader) + size_t(byteCount);
  void* raw = clear ? std::calloc(1, total) : std::malloc(total);
  auto* header = static_cast<PtrHeader*>(raw);
  if (!raw || !livePointers().add(header + 1)) {
    std::free(raw);
    return outOfMemory<Ptr>();
  }
  header->size = byteCount;
  record(noErr);
  return reinterpret_cast<Ptr>(header + 1);
}

}  // namespace

Handle NewHandle(Size byteCount) { return newHandle(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return newHandle(byteCount, true); }

void DisposeHandle(Handle h) {
  if (!h) {
    record(nilHandleErr);
    return;
  }
  if (!liveHandles().remove(h)) {
    record(memWZErr);
    return;
  }
  auto* block = reinterpret_cast<HandleBlock*>(h);
  std::free(block->data);
  delete block;
  record(noErr);
}

Size GetHandleSize(Handle h) {
  HandleBlock* block = blockOf(h);
  if (!block) {
    record(h ? memWZErr : nilHandleErr);
    return 0;
  }
  record(noErr);
  return block->size;
}

void SetHandleSize(Handle h, Size newSize) {
  HandleBlock* block = blockOf(h);
  if (!block) {
    record(h ? memWZErr : nilHandleErr);
    return;
  }
  if (newSize < 0) {
    record(paramErr);
    return;
  }
  // A locked block may not move, as on the original Memory Manager: it keeps
  // its memory when it shrinks, and grows only within it.
  if (block->lockCount > 0) {
    if (newSize > block->capacity) {
      record(memFullErr);
      return;
    }
    block->size = newSize;
    record(noErr);
    return;
  }
  char* data = static_cast<char*>(std::realloc(block->data, newSize > 0 ? size_t(newSize) : 1));
  if (!data) {
    outOfMemory<Handle>();
    return;
  }
  block->data = data;
  block->size = newSize;
  block->capacity = newSize;
  record(noErr);
}

void HLock(Handle h) {
  if (HandleBlock* block = blockOf(h)) {
    ++block->lockCount;
    record(noErr);
  } else {
    record(nilHandleErr);
  }
}

void HUnlock(Handle h) {
  if (HandleBlock* block = blockOf(h)) {
    if (block->lockCount > 0) --block->lockCount;
    record(noErr);
  } else {
    record(nilHandleErr);
  }
}

Ptr NewPtr(Size byteCount) { return newPtr(byteCount, false); }
Ptr NewPtrClear(Size byteCount) { return newPtr(byteCount, true); }

void DisposePtr(Ptr p) {
  if (!p || !livePointers().remove(p)) {
    record(p ? memWZErr : nilHandleErr);
    return;
  }
  std::free(reinterpret_cast<PtrHeader*>(p) - 1);
  record(noErr);
}

Size GetPtrSize(Ptr p) {
  PtrHeader* header = headerOf(p);
  if (!header) {
    record(p ? memWZErr : nilHandleErr);
    return 0;
  }
  record(noErr);
  return header->size;
}

void BlockMove(const void* source, void* destination, Size byteCount) {
  if (byteCount > 0 && source && destination) std::memmove(destination, source, size_t(byteCount));
  record(noErr);
}

OSErr MemError() { return lastMemoryError; }
