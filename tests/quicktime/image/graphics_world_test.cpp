// SPDX-License-Identifier: LGPL-2.1-or-later
// Off-screen worlds over caller memory, the current port, and erasing.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/image/graphics_world.h"

namespace {

// Wraps caller-owned buffers in off-screen worlds, then checks the pixel map they expose, which
// port and device are current, and which bytes EraseRect writes. The current port and device
// outlive a single test, so a test that selects a world either restores the pair it saved or ends
// with the screen port current. Buffers are declared before the World that wraps them, so the
// world is disposed of first. Bounds are given as top, left, bottom, right, so the height comes
// before the width.
Rect rect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  Rect r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  return r;
}

// A world that is disposed of at the end of the test.
struct World {
  // Starts null, so a test stopped before its world is made disposes of a null pointer, a call
  // that BadRequestsMakeNoWorld also makes.
  GWorldPtr world = nullptr;
  ~World() { DisposeGWorld(world); }
};

TEST(GraphicsWorldTest, WrapsCallerMemoryAsAPixelMap) {
  // 320 pixels of 2 bytes make a 640-byte row, and there are 240 rows.
  std::vector<char> memory(640 * 240);
  World w;
  const Rect bounds = rect(0, 0, 240, 320);
  ASSERT_EQ(QTNewGWorldFromPtr(&w.world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, memory.data(), 640),
            noErr);
  PixMapHandle pm = GetGWorldPixMap(w.world);
  ASSERT_NE(pm, nullptr);
  EXPECT_TRUE(LockPixels(pm));
  // The map points straight at the vector: pixels drawn into the world land in the caller's
  // memory, with no copy between.
  EXPECT_EQ(GetPixBaseAddr(pm), memory.data());
  EXPECT_EQ(GetPixRowBytes(pm), 640);
  // The field shares its bits between stride and flags, so it has to be masked before use; 640
  // fits in the low 14 bits.
  EXPECT_EQ((*pm)->rowBytes & 0x3FFF, 640);
  EXPECT_EQ((*pm)->rowBytes & kPixMapFlag, kPixMapFlag);
  EXPECT_EQ((*pm)->bounds.right, 320);
  EXPECT_EQ((*pm)->bounds.bottom, 240);
  EXPECT_EQ((*pm)->pixelFormat, k2vuyPixelFormat);
  EXPECT_EQ((*pm)->pixelSize, 16);
  UnlockPixels(pm);
  GDHandle device = GetGWorldDevice(w.world);
  ASSERT_NE(device, nullptr);
  EXPECT_NE(device, mainDevice());
}

TEST(GraphicsWorldTest, RowsLongerThanTheStoredFieldKeepTheirStride) {
  // 16384 '2vuy' pixels take 32768 bytes a row, beyond the 14 bits of rowBytes.
  std::vector<char> memory(32768 * 2);
  World w;
  const Rect bounds = rect(0, 0, 2, 16384);
  ASSERT_EQ(QTNewGWorldFromPtr(&w.world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, memory.data(), 32768),
            noErr);
  // 32768 & 0x3FFF is 0, so the low bits of rowBytes alone would lose this stride; callers have to
  // ask GetPixRowBytes.
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(w.world)), 32768);
}

TEST(GraphicsWorldTest, CurrentPortFollowsSetGWorldAndOutlivesNoWorld) {
  CGrafPtr startPort = nullptr;
  GDHandle startDevice = nullptr;
  GetGWorld(&startPort, &startDevice);
  EXPECT_EQ(startPort, screenPort());
  EXPECT_EQ(startDevice, mainDevice());

  // Two rows of four 2-byte pixels, 8 bytes a row.
  std::vector<char> memory(8 * 2);
  const Rect bounds = rect(0, 0, 2, 4);
  GWorldPtr world = nullptr;
  ASSERT_EQ(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, memory.data(), 8), noErr);
  // A world brings its own device whatever device is named.
  SetGWorld(world, mainDevice());
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  EXPECT_EQ(port, world);
  EXPECT_EQ(device, GetGWorldDevice(world));
  // GetPort and GetGWorld read the same current port, so both must name the world.
  GrafPtr plainPort = nullptr;
  GetPort(&plainPort);
  EXPECT_EQ(plainPort, world);

  SetGWorld(startPort, startDevice);
  GetGWorld(&port, &device);
  EXPECT_EQ(port, startPort);
  EXPECT_EQ(device, startDevice);

  // Disposing of the world while it is current must fall back to the screen's port and device, not
  // leave a dangling pair.
  SetGWorld(world, nullptr);
  DisposeGWorld(world);
  GetGWorld(&port, &device);
  EXPECT_EQ(port, screenPort());
  EXPECT_EQ(device, mainDevice());
}

// Two users that each save the current port and stop in the order they
// started: the second restores a world the first has disposed of, which must
// not become current.
TEST(GraphicsWorldTest, ADisposedWorldIsNeverMadeCurrentAgain) {
  std::vector<char> memory(8 * 2);
  const Rect bounds = rect(0, 0, 2, 4);
  GWorldPtr first = nullptr, second = nullptr;
  ASSERT_EQ(QTNewGWorldFromPtr(&first, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, memory.data(), 8), noErr);
  // Both worlds lie over the same memory; nothing is drawn, so only their identities matter.
  ASSERT_EQ(QTNewGWorldFromPtr(&second, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, memory.data(), 8), noErr);
  SetGWorld(first, nullptr);
  CGrafPtr savedBySecond = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedBySecond, &savedDevice);
  SetGWorld(second, nullptr);
  // From here savedBySecond holds the address of a world that is gone, and it may only be
  // compared, not followed.
  DisposeGWorld(first);
  SetGWorld(savedBySecond, savedDevice);
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  EXPECT_EQ(port, screenPort());
  EXPECT_EQ(device, mainDevice());
  // The plain port setter has to refuse the stale port just as SetGWorld does.
  MacSetPort(savedBySecond);
  GetPort(&port);
  EXPECT_EQ(port, screenPort());
  DisposeGWorld(second);
}

TEST(GraphicsWorldTest, BadRequestsMakeNoWorld) {
  std::vector<char> memory(64);
  struct Case {
    const char* name;
    OSType format;
    Rect bounds;
    void* base;
    long rowBytes;
    OSErr expected;
  };
  // Each row breaks one rule. -8193 to 8192 spans 16385 pixels, one past the limit, while 40000
  // bytes would hold its 32770-byte row, so only the width is at fault. Three '2vuy' pixels need 6
  // bytes, so 5 is too short. -3 has the right size for one RGB pixel but the wrong sign.
  const Case cases[] = {
      {"null memory", k2vuyPixelFormat, rect(0, 0, 2, 2), nullptr, 4, paramErr},
      {"empty", k2vuyPixelFormat, rect(0, 0, 0, 2), memory.data(), 4, paramErr},
      {"inverted", k2vuyPixelFormat, rect(2, 2, 0, 0), memory.data(), 4, paramErr},
      {"wider than 16384", k2vuyPixelFormat, rect(0, -8193, 1, 8192), memory.data(), 40000, paramErr},
      {"rows too short", k2vuyPixelFormat, rect(0, 0, 2, 3), memory.data(), 5, paramErr},
      {"negative row bytes", k24RGBPixelFormat, rect(0, 0, 1, 1), memory.data(), -3, paramErr},
      {"unknown format", 0x79343230 /* 'y420' */, rect(0, 0, 2, 2), memory.data(), 4, cDepthErr},
  };
  for (const Case& c : cases) {
    // A non-null starting value, never dereferenced, so that the null check below proves the
    // failed call cleared it.
    GWorldPtr world = reinterpret_cast<GWorldPtr>(&memory);
    EXPECT_EQ(QTNewGWorldFromPtr(&world, c.format, &c.bounds, nullptr, nullptr, 0, c.base, c.rowBytes),
              c.expected)
        << c.name;
    EXPECT_EQ(world, nullptr) << c.name;
  }
  const Rect bounds = rect(0, 0, 2, 2);
  EXPECT_EQ(QTNewGWorldFromPtr(nullptr, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, memory.data(), 4),
            paramErr);
  EXPECT_FALSE(LockPixels(nullptr));
  EXPECT_EQ(GetPixBaseAddr(nullptr), nullptr);
  EXPECT_EQ(GetPixRowBytes(nullptr), 0);
  EXPECT_EQ(GetGWorldPixMap(nullptr), nullptr);
  // The screen port is a valid port but has no world's pixel map to give.
  EXPECT_EQ(GetGWorldPixMap(screenPort()), nullptr);
  DisposeGWorld(nullptr);
  DisposeGWorld(screenPort());  // the screen is not a world and stays
}

TEST(GraphicsWorldTest, EraseFillsTheRectangleInsideThePixelsOnly) {
  struct Case {
    const char* name;
    OSType format;
    int16_t width, height;
    long rowBytes;
    Rect erase;
    std::vector<uint8_t> expectedRow0;  // the first row, its padding included
  };
  // Erasing paints white in the format's own byte order: 128, 235 for '2vuy', 235, 128 for 'yuvs',
  // 255 for RGB and index 0 for indexed pixels. Bytes still 7 were not touched. In the 'yuvs' case
  // columns 2 and 3 are bytes 4 to 7, so the first four stay.
  const Case cases[] = {
      // An odd width keeps only Cb and Y' of the last pixel.
      {"2vuy odd width", k2vuyPixelFormat, 3, 2, 6, rect(-5, -5, 50, 50), {128, 235, 128, 235, 128, 235}},
      {"2vuy padded rows", k2vuyPixelFormat, 2, 2, 6, rect(0, 0, 2, 2), {128, 235, 128, 235, 7, 7}},
      {"yuvs part", kYUVSPixelFormat, 4, 2, 8, rect(0, 2, 1, 4), {7, 7, 7, 7, 235, 128, 235, 128}},
      {"rgb", k24RGBPixelFormat, 2, 2, 6, rect(0, 1, 2, 2), {7, 7, 7, 255, 255, 255}},
      {"indexed", k8IndexedPixelFormat, 3, 2, 3, rect(0, 0, 2, 3), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const size_t size = size_t(c.rowBytes) * c.height;
    // The fill value 7 differs from every value an erase writes here, so any stray write shows.
    std::vector<uint8_t> memory(size + 16, 7);  // guard bytes after the pixels
    World w;
    const Rect bounds = rect(0, 0, c.height, c.width);
    ASSERT_EQ(QTNewGWorldFromPtr(&w.world, c.format, &bounds, nullptr, nullptr, 0, memory.data(), c.rowBytes),
              noErr)
        << c.name;
    CGrafPtr saved = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&saved, &savedDevice);
    SetGWorld(w.world, nullptr);
    EraseRect(&c.erase);
    // Restored before the checks, since a failing ASSERT leaves the test at once.
    SetGWorld(saved, savedDevice);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + c.rowBytes), c.expectedRow0) << c.name;
    // Covers only the bytes past the last row; padding within a row is covered by expectedRow0.
    for (size_t i = size; i < memory.size(); ++i) ASSERT_EQ(memory[i], 7) << c.name << " guard " << i;
  }
}

}  // namespace
