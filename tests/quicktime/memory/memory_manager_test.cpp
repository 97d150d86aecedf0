// SPDX-License-Identifier: LGPL-2.1-or-later
// Handles and pointers: sizes, contents, errors and the recorded results.
#include <cstring>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"

namespace {

// Takes handles and pointers through creation, resizing, locking and disposal, then through misuse
// that has to be refused. Besides its return value a call leaves a result in MemError, which the
// next memory call may replace, so a result has to be read or saved before going on. The handles
// and pointers that outlast a single call are mostly held by owners that release them at the end
// of a scope.
TEST(MemoryManagerTest, HandlesKeepTheirBytesAcrossResizing) {
  qt::UniqueHandle h(NewHandleClear(16));
  ASSERT_TRUE(h);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h.get()), 16);
  EXPECT_EQ(std::memcmp(*h, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
  std::memcpy(*h, "0123456789abcdef", 16);
  // Growing this far may move the block, so the data is read again through *h afterwards and no
  // earlier data pointer is kept.
  SetHandleSize(h.get(), 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h.get()), 1 << 20);
  EXPECT_EQ(std::memcmp(*h, "0123456789abcdef", 16), 0);
  // Size zero empties the handle but does not dispose of it: its size can still be asked.
  SetHandleSize(h.get(), 0);
  EXPECT_EQ(GetHandleSize(h.get()), 0);
}

TEST(MemoryManagerTest, LockedHandleGrowsOnlyWithinItsMemory) {
  qt::UniqueHandle h(NewHandle(8));
  HLock(h.get());
  // Kept to show that the data stays at one address for as long as the handle is locked.
  char* const data = *h;
  SetHandleSize(h.get(), 64);
  EXPECT_EQ(MemError(), memFullErr);
  // A refused resize leaves the old size in force.
  EXPECT_EQ(GetHandleSize(h.get()), 8);
  // Shrunk and grown back, as a sample buffer is from fetch to fetch, it stays in place.
  SetHandleSize(h.get(), 2);
  SetHandleSize(h.get(), 8);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, data);
  HUnlock(h.get());
  // The same request that failed under the lock succeeds once the block is free to move.
  SetHandleSize(h.get(), 64);
  EXPECT_EQ(MemError(), noErr);
}

TEST(MemoryManagerTest, PointersAreSizedAndCleared) {
  qt::UniquePtr p(NewPtrClear(40));
  ASSERT_TRUE(p);
  EXPECT_EQ(GetPtrSize(p.get()), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(p.get()[i], 0);
  const char text[] = "moved";
  // The source comes first, the reverse of memcpy, and sizeof counts the terminator that
  // EXPECT_STREQ needs.
  BlockMove(text, p.get(), sizeof text);
  EXPECT_STREQ(p.get(), "moved");
}

TEST(MemoryManagerTest, BadRequestsReportErrors) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    bool (*call)();
    OSErr expected;
  };
  const Case cases[] = {
      {"negative handle size", [] { return NewHandle(-1) == nullptr; }, paramErr},
      {"negative pointer size", [] { return NewPtr(-5) == nullptr; }, paramErr},
      {"dispose null handle", [] { DisposeHandle(nullptr); return true; }, nilHandleErr},
      {"dispose null pointer", [] { DisposePtr(nullptr); return true; }, nilHandleErr},
      {"size of null handle", [] { return GetHandleSize(nullptr) == 0; }, nilHandleErr},
      {"lock null handle", [] { HLock(nullptr); return true; }, nilHandleErr},
      {"dispose a handle twice",
       [] {
         Handle h = NewHandle(8);
         DisposeHandle(h);
         DisposeHandle(h);
         return true;
       },
       memWZErr},
      {"dispose a pointer twice",
       [] {
         Ptr p = NewPtr(8);
         DisposePtr(p);
         DisposePtr(p);
         return true;
       },
       memWZErr},
      {"size of a disposed handle",
       [] {
         Handle h = NewHandle(8);
         DisposeHandle(h);
         return GetHandleSize(h) == 0;
       },
       memWZErr},
      {"dispose a pointer as a handle",
       [] {
         // As large as a pointer, so that reading the block as a handle's master pointer would
         // stay inside it.
         qt::UniquePtr p(NewPtr(sizeof(char*)));
         DisposeHandle(reinterpret_cast<Handle>(p.get()));
         // Saved at once, because the successful GetPtrSize below records its own result. That is
         // why the case expects noErr at the end and compares memWZErr itself.
         const OSErr error = MemError();
         return GetPtrSize(p.get()) == Size(sizeof(char*)) && error == memWZErr;
       },
       noErr},
      {"dispose a handle as a pointer",
       [] {
         qt::UniqueHandle h(NewHandle(8));
         DisposePtr(reinterpret_cast<Ptr>(h.get()));
         const OSErr error = MemError();
         return GetHandleSize(h.get()) == 8 && error == memWZErr;
       },
       noErr},
      {"a handle from elsewhere",
       [] {
         char bytes[16] = {};
         // The address of a local pointer has the shape of a handle but was not made by NewHandle,
         // so both calls must reject it.
         char* master = bytes;
         DisposeHandle(&master);
         return GetHandleSize(&master) == 0;
       },
       memWZErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call comes first: MemError below reports on what it did.
    EXPECT_TRUE(c.call());
    EXPECT_EQ(MemError(), c.expected);
  }
}

}  // namespace
