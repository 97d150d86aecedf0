// SPDX-License-Identifier: LGPL-2.1-or-later
// JPEG pictures decoded by libjpeg-turbo (its libjpeg API, the samples as
// coded, the accurate integer IDCT), into frames shaped as FFmpeg's JPEG
// decoders give them: the planes as coded, JPEG range. It takes what it
// decodes whole and exactly (8-bit Y'CbCr or grey in the samplings that
// TurboJPEG names, baseline or progressive, 'mjpb' fields rebuilt as JPEG
// pictures first); the rest (lossless, 12-bit, broken or field-split
// pictures) is left to FFmpeg's decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quicktime/codecs/reused_buffers.h"
#include "quicktime/core/mac_types.h"

struct AVFrame;

namespace qt::codecs {

class TurboJpeg {
 public:
  // Whether pictures of the video format are JPEG pictures: plain, or
  // without their markers ('mjpb').
  static bool decodes(FourCharCode format);
  // Null without memory.
  // Pictures go into `shared`, which must outlive the decoder, or else into
  // buffers of the decoder's own.
  static std::unique_ptr<TurboJpeg> open(FourCharCode format, int width, int height,
                                         ReusedBuffers* shared = nullptr);
  ~TurboJpeg();
  TurboJpeg(const TurboJpeg&) = delete;
  TurboJpeg& operator=(const TurboJpeg&) = delete;

  // The picture in `data`, or null when it is not one that libjpeg-turbo
  // decodes whole at the description's size, or without memory.
  AVFrame* decode(const uint8_t* data, size_t size);

 private:
  struct Decompressor;
  TurboJpeg(std::unique_ptr<Decompressor> decompressor, bool markerless, int width, int height);
  // A frame with planes for the picture whose header was read, its rows
  // set out for the decompressor; null when it is not one to decode here, or
  // without memory.
  AVFrame* framePlanes();
  std::unique_ptr<Decompressor> decompressor_;
  bool markerless_;
  int width_, height_;
  std::vector<uint8_t> rebuilt_;  // a markerless sample as the JPEG picture it came from
  std::unique_ptr<ReusedBuffers> own_;
  ReusedBuffers* buffers_ = nullptr;  // what pictures are decoded into
};

}  // namespace qt::codecs
