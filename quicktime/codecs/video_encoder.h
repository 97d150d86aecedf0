// SPDX-License-Identifier: LGPL-2.1-or-later
// One compression session of a compressor type: pictures in the library's
// packed 4:2:2 ('2vuy') in, compressed frames out, each at once (no frame is
// held back, so no B-frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quicktime/core/mac_types.h"

namespace qt::codecs {

struct VideoEncoderSettings {
  OSType codecType = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t quality = 0x200;  // QuickTime's scale: 0 least, 0x3FF most, 0x400 lossless
  // 1: every frame is a key frame; n: at least every n-th; 0: only the first.
  int32_t keyFrameRate = 1;
};

struct EncodedFrame {
  const uint8_t* data = nullptr;  // valid until the next encode
  size_t size = 0;
  bool keyFrame = true;
};

class VideoEncoder {
 public:
  // noCodecErr when nothing here encodes the type, paramErr for a size the
  // compressor refuses (checkVideoSize), codecErr when libavcodec fails.
  static std::unique_ptr<VideoEncoder> open(const VideoEncoderSettings& settings, OSErr& error);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Compresses one picture of settings().width × height pixels, rows
  // `rowBytes` apart (an odd last pixel holds only its Cb and Y').
  [[nodiscard]] OSErr encode(const uint8_t* pixels, ptrdiff_t rowBytes, EncodedFrame& out);

  const VideoEncoderSettings& settings() const;
  // The most bytes one compressed frame can take.
  size_t maxFrameSize() const;
  // Extension atoms the sample description needs, headers included ('esds'
  // for MPEG-4 video); empty for the others.
  const std::vector<uint8_t>& descriptionExtensions() const;
  const char* compressorName() const;

 private:
  struct Session;
  explicit VideoEncoder(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace qt::codecs
