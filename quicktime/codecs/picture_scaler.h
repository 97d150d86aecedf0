// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversions that the picture buffers leave to libswscale: pixel layouts
// without a loop of their own, and changes of size.
#pragma once

#include <memory>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/core/mac_types.h"

namespace qt::codecs {

class PictureScaler {
 public:
  // How libswscale rounds: ffmpeg's tools' way, or the exact way, which
  // gives planar 4:2:2 targets the samples that the former gives '2vuy'.
  enum class Rounding { ffmpeg, exact };

  PictureScaler();
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Whether libswscale reads pictures of the decoder's format `pixelFormat`.
  static bool canRead(int pixelFormat);
  // Whether converting `source` at its size into planar 4:2:2 with exact
  // rounding gives the samples that converting it into '2vuy' gives: true for
  // formats of 8 bits or fewer a sample, but not for those of more (their
  // planar output is dithered) nor for pictures of four vertically
  // subsampled chroma rows (libswscale's filters for the two outputs part
  // ways there).
  static bool planarMatchesPacked(const PictureView& source);
  // Whether libswscale takes `source` to 4:2:0 at its size by a quick path of
  // its own (4:1:0: luma copied, chroma doubled each way), the way to draw it.
  static bool hasQuick420(const PictureView& source);

  // Splits each conversion over `threads` threads by slices (1: the
  // caller's thread only).
  void setThreads(int threads);

  // Converts `source` into `target`, scaling it to the target's size. The
  // target is video range. codecErr for a format libswscale cannot read,
  // memFullErr without memory.
  [[nodiscard]] OSErr convert(const PictureView& source, const PictureTarget& target,
                              Rounding rounding = Rounding::ffmpeg);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  int threads_ = 1;
};

}  // namespace qt::codecs
