// SPDX-License-Identifier: LGPL-2.1-or-later
// The compressor types that libavcodec encodes here: one row each. For the
// codecs layer's own sources: it names FFmpeg's types.
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"

namespace qt::codecs {

struct VideoEncoderRow {
  OSType codecType;
  AVCodecID codec;
  AVPixelFormat input;  // what the encoder is given
  const char* name;     // the compressor's name in its descriptions
  bool sliceThreads;    // may encode one picture on several threads
  bool qualityScale;    // takes a quantiser scale for its quality
  OSErr (*checkSize)(int32_t width, int32_t height);
  // Null, or what makes a sample of a JPEG picture (the Motion-JPEG layouts).
  void (*repack)(const uint8_t* packet, size_t size, std::vector<uint8_t>& sample);
};

// Null when nothing here encodes `codecType`.
const VideoEncoderRow* findVideoEncoder(OSType codecType);

}  // namespace qt::codecs
