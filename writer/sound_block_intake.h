// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's sound blocks as whole sample frames. A block length that is not
// a whole number of frames leaves the bytes of a last, partial frame over:
// they lead the next block, so that no byte the host hands over is lost.
#pragma once

#include <cstdint>
#include <vector>

class SoundBlockIntake {
 public:
  // For blocks of `blockBytes` bytes of frames of `frameBytes` bytes (1 to
  // kMaxFrameBytes). False when there is no memory for the joined block.
  [[nodiscard]] bool start(uint32_t blockBytes, uint32_t frameBytes);
  // The most frames that one block of `blockBytes` gives.
  static uint32_t maxFrames(uint32_t blockBytes, uint32_t frameBytes) {
    return uint32_t((uint64_t(blockBytes) + frameBytes - 1) / frameBytes);
  }
  // The whole frames of the bytes left over and `block` (blockBytes long):
  // their address, valid until the next call, and in `frames` their count.
  // What is left over now waits for the next block.
  const uint8_t* take(const uint8_t* block, uint32_t& frames);
  // Bytes left over that the next block will complete.
  uint32_t carriedBytes() const { return carried_; }

  static constexpr uint32_t kMaxFrameBytes = 8 * 2;  // eight channels of 16 bits

 private:
  uint32_t blockBytes_ = 0;
  uint32_t frameBytes_ = 1;
  uint32_t carried_ = 0;
  uint8_t rest_[kMaxFrameBytes] = {};
  std::vector<uint8_t> joined_;  // the bytes left over, then the block; only for partial frames
};
