// SPDX-License-Identifier: LGPL-2.1-or-later
#include "writer/sound_block_intake.h"

#include <cstring>
#include <new>

// Blocks of whole frames pass through uncopied; others are joined behind the previous block's
// remainder, the path being chosen by whether start left the joined buffer empty.
bool SoundBlockIntake::start(uint32_t blockBytes, uint32_t frameBytes) {
  blockBytes_ = blockBytes;
  frameBytes_ = frameBytes < 1 ? 1 : frameBytes > kMaxFrameBytes ? kMaxFrameBytes : frameBytes;
  carried_ = 0;
  try {
    // Blocks of whole frames are converted where the host has them.
    joined_.assign(blockBytes_ % frameBytes_ == 0 ? 0 : size_t(blockBytes_) + frameBytes_, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const uint8_t* SoundBlockIntake::take(const uint8_t* block, uint32_t& frames) {
  if (joined_.empty()) {
    frames = blockBytes_ / frameBytes_;
    return block;
  }
  std::memcpy(joined_.data(), rest_, carried_);
  std::memcpy(joined_.data() + carried_, block, blockBytes_);
  const uint32_t total = carried_ + blockBytes_;
  frames = total / frameBytes_;
  // Blocks of 10 bytes with 4-byte frames give 2 frames and carry 2 bytes, then 12 / 4 = 3 frames
  // and carry none.
  carried_ = total % frameBytes_;
  // Always less than one frame, so it fits rest_.
  std::memcpy(rest_, joined_.data() + size_t(frames) * frameBytes_, carried_);
  return joined_.data();
}
