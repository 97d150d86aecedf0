// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/compressor_session.h"

#include <algorithm>
#include <cstring>

#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/image/pixel_formats.h"

namespace qt {

// Takes a '2vuy' pixel map through compression: the source is checked, an encoder opened for the
// size of its bounds, the pixels handed over, and the result described in an image description.
// checkCompressionSource has to pass first, as openCompressor dereferences the handle at once.
// describeFrames reads size, codec and quality back from the encoder's settings, not from the
// pixel map.
OSErr checkCompressionSource(PixMapHandle src, const Rect* srcRect) {
  if (!src || !*src) return paramErr;
  const PixMap& map = **src;
  if (map.pixelFormat != k2vuyPixelFormat || !map.baseAddr) return paramErr;
  if (srcRect && (srcRect->top != map.bounds.top || srcRect->left != map.bounds.left ||
                  srcRect->bottom != map.bounds.bottom || srcRect->right != map.bounds.right))
    return paramErr;
  return noErr;
}

std::unique_ptr<codecs::VideoEncoder> openCompressor(PixMapHandle src, CodecType cType, CodecQ quality,
                                                     int32_t keyFrameRate, OSErr& error) {
  const PixMap& map = **src;
  codecs::VideoEncoderSettings settings;
  settings.codecType = cType;
  // The bounds need not start at 0: left 16 and right 336 give a width of 320.
  settings.width = map.bounds.right - map.bounds.left;
  settings.height = map.bounds.bottom - map.bounds.top;
  settings.quality = quality;
  settings.keyFrameRate = keyFrameRate;
  return codecs::VideoEncoder::open(settings, error);
}

OSErr compressPixMap(codecs::VideoEncoder& encoder, PixMapHandle src, codecs::EncodedFrame& frame) {
  return encoder.encode(reinterpret_cast<const uint8_t*>(GetPixBaseAddr(src)), GetPixRowBytes(src), frame);
}

OSErr describeFrames(const codecs::VideoEncoder& encoder, size_t dataSize, ImageDescriptionHandle desc) {
  const auto handle = reinterpret_cast<Handle>(desc);
  if (!handle) return paramErr;
  const std::vector<uint8_t>& extensions = encoder.descriptionExtensions();
  const Size size = Size(sizeof(ImageDescription) + extensions.size());
  // Resizing may move the block, so the handle is dereferenced only afterwards, for the copies at
  // the end.
  SetHandleSize(handle, size);
  if (const OSErr error = MemError(); error != noErr) return error;
  ImageDescription d{};
  d.idSize = size;
  d.cType = encoder.settings().codecType;
  d.dataRefIndex = 0;
  // With a key frame rate of 1 no frame depends on another, so there is no temporal quality to
  // state.
  d.temporalQuality = encoder.settings().keyFrameRate == 1 ? 0 : encoder.settings().quality;
  d.spatialQuality = encoder.settings().quality;
  d.width = int16_t(encoder.settings().width);
  d.height = int16_t(encoder.settings().height);
  d.hRes = d.vRes = 72 * kFixedOne;
  d.dataSize = int32_t(dataSize);
  d.frameCount = 1;
  const char* name = encoder.compressorName();
  // A Pascal string: the length byte comes first, and a longer name is cut to what the field holds
  // after it.
  d.name[0] = uint8_t(std::min<size_t>(std::strlen(name), sizeof d.name - 1));
  std::memcpy(d.name + 1, name, d.name[0]);
  // readDecompressionSetup finds no palette for depth 24 and so expects the extensions right
  // behind the fixed record.
  d.depth = 24;
  d.clutID = -1;
  std::memcpy(*handle, &d, sizeof d);
  if (!extensions.empty()) std::memcpy(*handle + sizeof d, extensions.data(), extensions.size());
  return noErr;
}

}  // namespace qt
