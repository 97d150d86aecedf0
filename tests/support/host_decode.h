// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's side of a decode pass: one request through either family's
// decode export into a buffer of exactly the size the call may fill, with
// guard bytes behind it and outputs that start at values decode never writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qtplugin.h"

enum class Family { decoder, player };

struct Delivery {
  static constexpr uint8_t kGuard = 0xA5;
  static constexpr uint64_t kUntouchedTime = 0xDEADBEEFull;
  static constexpr int32_t kUntouchedValue = -7;

  int32_t result = 0;
  int32_t size = kUntouchedValue;
  int32_t track = kUntouchedValue;
  uint64_t start = kUntouchedTime;
  uint64_t end = kUntouchedTime;
  std::vector<uint8_t> bytes;  // what was delivered, when something was

  bool wroteNothing() const {
    return size == kUntouchedValue && track == kUntouchedValue && start == kUntouchedTime && end == kUntouchedTime;
  }
};

// `capacity` bytes for the call, then guards; a guard that changed fails `guardsIntact`.
inline Delivery decodeOnce(Family family, int32_t request, size_t capacity, bool& guardsIntact) {
  constexpr size_t kGuardBytes = 64;
  std::vector<uint8_t> memory(capacity + kGuardBytes, Delivery::kGuard);
  uint8_t* buffer = memory.data();
  Delivery d;
  d.result = family == Family::decoder ? QT_CODEC_decode(&buffer, &d.size, &d.track, &d.start, &d.end, request)
                                       : QT_Play_decode(&buffer, &d.size, &d.track, &d.start, &d.end, request);
  guardsIntact = buffer == memory.data() &&
                 std::all_of(memory.begin() + long(capacity), memory.end(), [](uint8_t b) { return b == Delivery::kGuard; });
  if (d.track > 0 && d.size > 0 && size_t(d.size) <= capacity) d.bytes.assign(memory.begin(), memory.begin() + d.size);
  return d;
}
