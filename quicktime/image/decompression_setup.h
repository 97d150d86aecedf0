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

// Reads an image description record as the toolbox hands it out: the fixed
// fields, then an inline colour table, then extension atoms. False for a
// record shorter than its fixed fields.
[[nodiscard]] bool readDecompressionSetup(const uint8_t* record, size_t size, DecompressionSetup& setup);

}  // namespace qt
