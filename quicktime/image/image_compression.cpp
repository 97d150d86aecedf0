// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/image_compression.h"

#include <cstring>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/compressor_session.h"

namespace {

// The compressor of the last picture, kept for the next one with the same
// settings, so that compressing a run of pictures opens it once; released
// when the Movie Toolbox shuts down. The holder itself is never destroyed: the
// toolbox may shut down when the library unloads, after this file's objects.
std::unique_ptr<qt::codecs::VideoEncoder>& cachedCompressor() {
  static auto* compressor = new std::unique_ptr<qt::codecs::VideoEncoder>;
  return *compressor;
}

OSErr compressorFor(PixMapHandle src, const Rect* srcRect, CodecType cType, CodecQ quality,
                    qt::codecs::VideoEncoder*& compressor) {
  if (const OSErr error = qt::checkCompressionSource(src, srcRect); error != noErr) return error;
  const PixMap& map = **src;
  std::unique_ptr<qt::codecs::VideoEncoder>& cached = cachedCompressor();
  // Sizes are compared, not positions, so maps of equal size with different origins share the
  // encoder. Going from 640 × 480 to 320 × 240 opens a new one.
  const bool reusable = cached && cached->settings().codecType == cType && cached->settings().quality == quality &&
                        cached->settings().width == map.bounds.right - map.bounds.left &&
                        cached->settings().height == map.bounds.bottom - map.bounds.top;
  if (!reusable) {
    // The old encoder goes before the new one is opened; if opening fails the cache is empty and
    // the next call tries again.
    cached.reset();
    OSErr error = noErr;
    // A key frame rate of 1 makes each picture decodable by itself, whatever was compressed before
    // it.
    cached = qt::openCompressor(src, cType, quality, 1, error);
    if (!cached) return error;
  }
  compressor = cached.get();
  return noErr;
}

}  // namespace

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, int16_t /*colorDepth*/, CodecQ quality,
                            CodecType cType, CodecComponent /*codec*/, long* size) {
  return qt::guardAllocation([&]() -> OSErr {
    if (!size) return paramErr;
    qt::codecs::VideoEncoder* compressor = nullptr;
    if (const OSErr error = compressorFor(src, srcRect, cType, quality, compressor); error != noErr) return error;
    *size = long(compressor->maxFrameSize());
    return noErr;
  });
}

OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data) {
  return qt::guardAllocation([&]() -> OSErr {
    if (!desc || !data) return paramErr;
    qt::codecs::VideoEncoder* compressor = nullptr;
    if (const OSErr error = compressorFor(src, srcRect, cType, quality, compressor); error != noErr) return error;
    qt::codecs::EncodedFrame frame;
    if (const OSErr error = qt::compressPixMap(*compressor, src, frame); error != noErr) return error;
    // The size of `data` is unknown here, so the frame is held to the limit that
    // GetMaxCompressionSize reports for the same settings.
    if (frame.size > compressor->maxFrameSize()) return codecErr;
    std::memcpy(data, frame.data, frame.size);
    // The pixels are already in `data` by now, so an error from here leaves a written frame
    // without a valid description.
    return qt::describeFrames(*compressor, frame.size, desc);
  });
}

namespace qt {

void releaseImageCompressors() { cachedCompressor().reset(); }

}  // namespace qt
