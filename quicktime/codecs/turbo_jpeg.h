// SPDX-License-Identifier: LGPL-2.1-or-later
// JPEG pictures decoded by libjpeg-turbo, into frames shaped as FFmpeg's
// JPEG decoder gives them: the planes as coded, JPEG range. It takes what it
// decodes whole and exactly (8-bit Y'CbCr or grey, baseline or progressive);
// the rest (lossless, 12-bit, broken or field-split pictures) is left to
// FFmpeg's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quicktime/core/mac_types.h"

struct AVBufferPool;
struct AVFrame;

namespace qt::codecs {

class TurboJpeg {
 public:
  // Whether pictures of the video format are plain JPEG pictures.
  static bool decodes(FourCharCode format);
  // Null without memory.
  static std::unique_ptr<TurboJpeg> open(int width, int height);
  ~TurboJpeg();
  TurboJpeg(const TurboJpeg&) = delete;
  TurboJpeg& operator=(const TurboJpeg&) = delete;

  // The picture in `data`, or null when it is not one that libjpeg-turbo
  // decodes whole at the description's size, or without memory.
  AVFrame* decode(const uint8_t* data, size_t size);

 private:
  TurboJpeg(void* handle, int width, int height) : handle_(handle), width_(width), height_(height) {}
  void* handle_;
  int width_, height_;
  // Pictures are decoded into buffers that come back here when let go of.
  AVBufferPool* pool_ = nullptr;
  int poolBytes_ = 0;
};

}  // namespace qt::codecs
