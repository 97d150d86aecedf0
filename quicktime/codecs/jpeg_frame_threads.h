// SPDX-License-Identifier: LGPL-2.1-or-later
// JPEG pictures decoded by libjpeg-turbo on several threads at once, one
// picture a thread, as FFmpeg's frame threads decode other formats: samples
// go in, and come out in the order they went in, each with the picture
// libjpeg-turbo made of it, or without one when it left the sample to
// FFmpeg's decoder. Every JPEG picture stands alone, so no thread waits for
// another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/core/mac_types.h"

namespace qt::codecs {

class JpegFrameThreads {
 public:
  struct Sample {
    BufferPtr bytes;  // the sample's bytes, padded as FFmpeg's decoders read them
    size_t size = 0;
    int64_t tag = 0;
    bool sync = false;
    FramePtr picture;  // once decoded; null when libjpeg-turbo left the sample
  };

  // How many threads the pictures of one movie take: one a core, up to a
  // few, as QTPLUGIN_THREADS says otherwise.
  static int threadsToUse();
  // Null when not two threads can be started, or without memory.
  static std::unique_ptr<JpegFrameThreads> open(FourCharCode format, int width, int height, int threads);
  // Waits for the pictures under way.
  ~JpegFrameThreads();
  JpegFrameThreads(const JpegFrameThreads&) = delete;
  JpegFrameThreads& operator=(const JpegFrameThreads&) = delete;

  int threads() const;
  // Samples put in and not yet taken out.
  size_t held() const;
  // Starts decoding `sample`, which passes here; false without memory, when
  // the sample stays with the caller.
  [[nodiscard]] bool put(Sample& sample);
  // The oldest sample held, once decoded (waits for it); there must be one.
  Sample take();
  // Forgets every sample held, once those under way are decoded.
  void clear();

 private:
  struct Shared;
  explicit JpegFrameThreads(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

}  // namespace qt::codecs
