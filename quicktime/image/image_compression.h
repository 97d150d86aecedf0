// SPDX-License-Identifier: LGPL-2.1-or-later
// The Image Compression Manager's compressing side: one picture at a time
// from a '2vuy' pixel map, by the compressors of the codecs layer.
#pragma once

#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/image_description.h"

using CodecComponent = void*;  // a specific compressor; null (anyCodec) lets the manager choose
constexpr CodecComponent anyCodec = nullptr;

constexpr CodecQ codecMinQuality = 0x000;
constexpr CodecQ codecLowQuality = 0x100;
constexpr CodecQ codecNormalQuality = 0x200;
constexpr CodecQ codecHighQuality = 0x300;
constexpr CodecQ codecMaxQuality = 0x3FF;
constexpr CodecQ codecLosslessQuality = 0x400;

// The most bytes that compressing `srcRect` of `src` with `cType` can take.
// noCodecErr when nothing here compresses the type; paramErr for a pixel map
// that is not '2vuy', a rectangle other than its bounds, or a size the
// compressor refuses; codecErr when the compressor cannot start.
OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, int16_t colorDepth, CodecQ quality,
                            CodecType cType, CodecComponent codec, long* size);
// Compresses `srcRect` of `src` into `data` (at least GetMaxCompressionSize
// bytes) as one key frame, and describes it in `desc`, which is resized to
// the image description and its extensions; its dataSize is the frame's size.
// The errors of GetMaxCompressionSize, and codecErr when compressing fails.
OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data);

namespace qt {

// Releases the compressor that CompressImage keeps for the next picture; the
// Movie Toolbox calls it when it shuts down, so that no codec (nor any thread
// of one) outlives the last movie.
void releaseImageCompressors();

}  // namespace qt
