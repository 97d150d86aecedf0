// SPDX-License-Identifier: LGPL-2.1-or-later
// What compressing a '2vuy' pixel map needs, shared by the Image Compression
// Manager and the Standard Compression component.
#pragma once

#include <memory>

#include "quicktime/codecs/video_encoder.h"
#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/image_description.h"

namespace qt {

// noErr when `src` is a '2vuy' pixel map and `srcRect` is null or its bounds.
OSErr checkCompressionSource(PixMapHandle src, const Rect* srcRect);
// Opens a compressor for the whole of `src`.
std::unique_ptr<codecs::VideoEncoder> openCompressor(PixMapHandle src, CodecType cType, CodecQ quality,
                                                     int32_t keyFrameRate, OSErr& error);
// Compresses the pixels of `src`.
OSErr compressPixMap(codecs::VideoEncoder& encoder, PixMapHandle src, codecs::EncodedFrame& frame);
// Makes `desc` the image description of frames of `encoder` with `dataSize` bytes.
OSErr describeFrames(const codecs::VideoEncoder& encoder, size_t dataSize, ImageDescriptionHandle desc);

}  // namespace qt
