// SPDX-License-Identifier: LGPL-2.1-or-later
// Inside the image layer: drawing a decoded picture into a '2vuy' world as the movie shows it:
// cropped to its clean aperture, turned by the track's matrix, scaled to the
// place it takes in the world.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/codecs/picture_scaler.h"
#include "quicktime/core/mac_types.h"
#include "quicktime/image/decompression_setup.h"
#include "quicktime/image/frame_converter_420.h"
#include "quicktime/image/picture_orientation.h"

namespace qt {

class PictureDrawer {
 public:
  // codecErr for a picture libswscale cannot read, memFullErr without memory.
  [[nodiscard]] OSErr draw(const codecs::PictureView& picture, const std::optional<CleanAperture>& aperture,
                           const PictureOrientation& orientation, const codecs::PictureTarget& target);

 private:
  [[nodiscard]] OSErr toTarget(const codecs::PictureView& picture, const codecs::PictureTarget& target);
  [[nodiscard]] OSErr turned(const codecs::PictureView& picture, const PictureOrientation& orientation,
                             codecs::PictureView& out);

  codecs::PictureScaler scaler_;
  FrameConverter420 unscaled_;  // pictures of the target's size, as a held picture is drawn
  std::vector<uint8_t> planar_;  // the picture as 8-bit 4:4:4, before turning
  std::vector<uint8_t> turned_;  // and after
};

// The part of `picture` that the movie shows: its clean aperture where it has
// one that lies inside it, else all of it.
codecs::PictureView shownPicture(const codecs::PictureView& picture, const std::optional<CleanAperture>& aperture);

// A '2vuy' target over a world's pixels from `left`, `top`, `width` × `height` pixels.
codecs::PictureTarget worldTarget(uint8_t* base, long rowBytes, int left, int top, int width, int height);

}  // namespace qt
