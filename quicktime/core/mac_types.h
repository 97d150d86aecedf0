// SPDX-License-Identifier: LGPL-2.1-or-later
// Basic value types of the QuickTime platform, as its calls take them.
#pragma once

#include <cstdint>

using OSErr = int16_t;
using OSType = uint32_t;
using FourCharCode = uint32_t;
using Fixed = int32_t;       // 16.16 fixed point
using UnsignedFixed = uint32_t;
using TimeValue = int32_t;
using TimeValue64 = int64_t;
using TimeScale = int32_t;
using Size = int32_t;        // the 32-bit platform's byte counts
using ByteCount = uint32_t;  // the 32-bit platform's unsigned counts
using ItemCount = uint32_t;
using Ptr = char*;
using Handle = char**;

// Length-prefixed string: byte 0 holds the count, bytes 1..count the characters.
using Str255 = unsigned char[256];
using Str31 = unsigned char[32];
using ConstStr255Param = const unsigned char*;

struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

constexpr Fixed kFixedOne = 0x00010000;

constexpr Fixed FixRatio(int16_t numerator, int16_t denominator) {
  return denominator == 0 ? 0 : Fixed((int64_t(numerator) << 16) / denominator);
}
