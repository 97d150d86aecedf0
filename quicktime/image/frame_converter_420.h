// SPDX-License-Identifier: LGPL-2.1-or-later
// A decoded picture straight into the host's 4:2:0 frame, with the bytes
// that drawing it into '2vuy' and converting those pixels give, without the
// whole '2vuy' picture in between; split over threads by row pairs. It also
// draws the pictures of its size into '2vuy': 4:1:0 ones through the 4:2:0
// that libswscale makes of them quickly, the common RGB layouts by loops of
// their own that give libswscale's bytes, the rest by their own loops or
// libswscale.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/codecs/picture_scaler.h"
#include "quicktime/core/mac_types.h"
#include "quicktime/image/planes_420.h"
#include "quicktime/image/rgb_to_ycbcr.h"
#include "quicktime/image/slice_workers.h"

namespace qt {

class FrameConverter420 {
 public:
  // Threads as the decoders take them.
  FrameConverter420();

  // Whether pictures of this kind are drawn and converted here: the layouts
  // with loops of their own, and whatever libswscale reads.
  static bool converts(const codecs::PictureView& picture);

  // Draws `picture` into the '2vuy' `target` of its size: the first of the
  // two steps that convert() takes in one.
  [[nodiscard]] OSErr draw(const codecs::PictureView& picture, const codecs::PictureTarget& target);
  // Converts `picture`, of the frame's size, into `out`. memFullErr without
  // memory, codecErr for a picture libswscale cannot read.
  [[nodiscard]] OSErr convert(const codecs::PictureView& picture, const Frame420& out);

  void setThreads(int threads);

 private:
  [[nodiscard]] OSErr throughPlanar(const codecs::PictureView& picture, const Frame420& out);
  [[nodiscard]] OSErr throughPacked(const codecs::PictureView& picture, const Frame420& out);
  // `picture` as 4:2:0 planes of its size in picture_, for a picture that
  // libswscale takes to 4:2:0 quickly.
  [[nodiscard]] OSErr quick420(const codecs::PictureView& picture, codecs::PictureView& planes);
  void ownLoops(const codecs::PictureView& picture, const Frame420& out);
  // Runs job(slice, first, end) over the row pairs of a picture of `width`
  // × `height` in slices of about `pixelsPerSlice` pixels at least.
  template <class Job>
  void sliced(int width, int height, int64_t pixelsPerSlice, const Job& job);
  [[nodiscard]] bool reserve(std::vector<uint8_t>& memory, size_t bytes);
  // Lays out three planes of padded rows in picture_, each a row of margin
  // longer, chroma half as wide: for libswscale's whole-vector writers.
  [[nodiscard]] bool paddedPlanes(codecs::PixelLayout layout, int width, int height, int chromaHeight,
                                  codecs::PictureTarget& target);

  codecs::PictureScaler scaler_;
  codecs::PictureScaler quick_;  // on one thread: the quick path's slices would part ways at their edges
  RgbToYcbcr rgb_;  // the RGB layouts, with libswscale's arithmetic in loops of their own
  SliceWorkers workers_;
  std::vector<uint8_t> rows_;     // two '2vuy' rows for each slice
  std::vector<uint8_t> picture_;  // a whole picture from libswscale
  int threads_ = 1;
};

}  // namespace qt
