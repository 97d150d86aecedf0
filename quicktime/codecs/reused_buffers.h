// SPDX-License-Identifier: LGPL-2.1-or-later
// Buffers that come back when let go of, for samples going into a decoder and
// pictures or sound coming out: a large allocation made anew for each would
// have its pages zeroed and faulted in by the system every time.
#pragma once

#include <cstddef>
#include <mutex>

struct AVBufferPool;
struct AVBufferRef;

namespace qt::codecs {

class ReusedBuffers {
 public:
  ReusedBuffers() = default;
  ~ReusedBuffers();
  ReusedBuffers(const ReusedBuffers&) = delete;
  ReusedBuffers& operator=(const ReusedBuffers&) = delete;

  // A buffer of `bytes` at least, its bytes zero when it is new; null
  // without memory. Buffers of a smaller size are let go once a larger one
  // is asked for, and then come with room to spare. Threads may share it.
  AVBufferRef* get(size_t bytes);

 private:
  std::mutex mutex_;
  AVBufferPool* pool_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace qt::codecs
