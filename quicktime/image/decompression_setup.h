// SPDX-License-Identifier: LGPL-2.1-or-later
// What a decompressor needs from an image description: the decoder's
// configuration and colours, and the picture's clean aperture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quicktime/codecs/video_decoder.h"
#include "quicktime/core/mac_types.h"

namespace qt {

// The part of the coded picture to show, in its pixels.
struct CleanAperture {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct DecompressionSetup {
  codecs::VideoDecoderSetup decoder;
  std::optional<CleanAperture> cleanAperture;  // none: the whole picture
};

// The part of a coded picture of `codedWidth` x `codedHeight` that a box of
// `boxWidth` x `boxHeight` (along the picture's own sides) shows: all of it
// when the box is its size; for IMX, which codes vertical blanking above the
// frame, the rows below the blanking when the box is as wide and less tall;
// otherwise the description's clean aperture, if any, which is then scaled to
// the box.
std::optional<CleanAperture> shownAperture(const std::optional<CleanAperture>& cleanAperture, FourCharCode format,
                                           int codedWidth, int codedHeight, int boxWidth, int boxHeight);

// Reads an image description record as the toolbox hands it out: the fixed
// fields, then an inline colour table, then extension atoms. False for a
// record shorter than its fixed fields.
[[nodiscard]] bool readDecompressionSetup(const uint8_t* record, size_t size, DecompressionSetup& setup);

}  // namespace qt
