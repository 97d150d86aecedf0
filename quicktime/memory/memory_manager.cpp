#include "quicktime/memory/memory_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "quicktime/core/result_codes.h"

namespace {

OSErr lastMemoryError = noErr;

OSErr record(OSErr result) {
  lastMemoryError = result;
  return result;
}

// A handle points at the master pointer, the first member of its block, so
// that the block is found again from the handle alone.
struct HandleBlock {
  char* data = nullptr;
  Size size = 0;
  Size capacity = 0;  // bytes allocated; a locked block may grow back into them
  int lockCount = 0;
  uint32_t magic = kMagic;
  static constexpr uint32_t kMagic = 0x48444C45;  // 'HDLE'
};

// A fixed block starts with its size; the caller gets the bytes after it.
struct alignas(std::max_align_t) PtrHeader {
  Size size;
  uint32_t magic;
  static constexpr uint32_t kMagic = 0x50545221;  // 'PTR!'
};

HandleBlock* blockOf(Handle h) {
  auto* block = reinterpret_cast<HandleBlock*>(h);
  return (block && block->magic == HandleBlock::kMagic) ? block : nullptr;
}

PtrHeader* headerOf(Ptr p) {
  if (!p) return nullptr;
  auto* header = reinterpret_cast<PtrHeader*>(p) - 1;
  return header->magic == PtrHeader::kMagic ? header : nullptr;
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
  if (!data) {
    delete block;
    record(memFullErr);
    return nullptr;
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
  if (!raw) {
    record(memFullErr);
    return nullptr;
  }
  auto* header = static_cast<PtrHeader*>(raw);
  header->size = byteCount;
  header->magic = PtrHeader::kMagic;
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
  HandleBlock* block = blockOf(h);
  if (!block) {
    record(memWZErr);
    return;
  }
  block->magic = 0;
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
    record(memFullErr);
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
  PtrHeader* header = headerOf(p);
  if (!header) {
    record(p ? memWZErr : nilHandleErr);
    return;
  }
  header->magic = 0;
  std::free(header);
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
