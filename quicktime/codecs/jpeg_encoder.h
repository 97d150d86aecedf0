// SPDX-License-Identifier: LGPL-2.1-or-later
// Baseline JPEG pictures (4:2:0, JPEG's full range) of the library's packed
// 4:2:2 ('2vuy') pictures: FFmpeg's DCT, the steps of QuickTime's quality
// levels applied here, and libjpeg-turbo's entropy coder with Huffman tables
// made for each picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quicktime/core/mac_types.h"

namespace qt::codecs {

class JpegEncoder {
 public:
  // Null without memory. `quality` is QuickTime's scale (0 to 0x400).
  static std::unique_ptr<JpegEncoder> open(int width, int height, uint32_t quality);
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Compresses one picture of the session's size, rows `rowBytes` apart (an
  // odd last pixel holds only its Cb and Y'): SOI, JFIF APP0, the four
  // Huffman tables in one segment, one quantisation table, the frame
  // header, one scan without restart markers, EOI. memFullErr without memory.
  [[nodiscard]] OSErr encode(const uint8_t* pixels, ptrdiff_t rowBytes);
  // The last picture's bytes; they stay until the next encode.
  const uint8_t* data() const;
  size_t size() const;

 private:
  struct Session;
  explicit JpegEncoder(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace qt::codecs
