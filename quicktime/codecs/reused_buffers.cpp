// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/reused_buffers.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace qt::codecs {

ReusedBuffers::~ReusedBuffers() {
  // One that gave no buffer calls no FFmpeg, which need not be loaded then.
  if (pool_) av_buffer_pool_uninit(&pool_);
}

AVBufferRef* ReusedBuffers::get(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pool_ || bytes > bytes_) {
    const size_t room = bytes + bytes / 4;
    if (room < bytes) return nullptr;
    av_buffer_pool_uninit(&pool_);
    bytes_ = room;
    pool_ = av_buffer_pool_init(bytes_, av_buffer_allocz);
    if (!pool_) return nullptr;
  }
  return av_buffer_pool_get(pool_);
}

}  // namespace qt::codecs
