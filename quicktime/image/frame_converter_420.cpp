// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/frame_converter_420.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quicktime/codecs/codec_threads.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/ycbcr_to_2vuy.h"

namespace qt {

namespace {

using codecs::PictureScaler;
using codecs::PictureTarget;
using codecs::PictureView;
using codecs::PixelLayout;

// libswscale's planar writers store whole vectors: rows get room past their
// end, and the planes a row of margin.
constexpr ptrdiff_t kMargin = 64;
ptrdiff_t paddedRow(int bytes) { return (ptrdiff_t(bytes) + 2 * kMargin - 1) / kMargin * kMargin; }

// A pair's chroma row from the two rows of a planar 4:2:2 picture.
void averageRows(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, int count) {
  for (int i = 0; i < count; ++i) out[i] = uint8_t((unsigned(a[i]) + b[i]) >> 1);
}

// A few dozen row pairs at least per slice, so that a slice is worth a thread.
constexpr int kPairsPerSlice = 32;

}  // namespace

FrameConverter420::FrameConverter420() { setThreads(codecs::conversionThreadCount()); }

void FrameConverter420::setThreads(int threads) {
  threads_ = std::max(1, threads);
  scaler_.setThreads(threads_);
}

bool FrameConverter420::converts(const PictureView& picture) {
  return hasOwnConversion(picture.layout) || PictureScaler::canRead(picture.pixelFormat);
}

OSErr FrameConverter420::quick420(const PictureView& picture, PictureView& planes) {
  // Padded rows: the quick path writes past a row's end at small widths.
  PictureTarget target;
  if (!paddedPlanes(PixelLayout::yuv420p, picture.width, picture.height, (picture.height + 1) / 2, target))
    return memFullErr;
  if (const OSErr error = quick_.convert(picture, target); error != noErr) return error;
  planes = codecs::viewOf(target);
  return noErr;
}

OSErr FrameConverter420::draw(const PictureView& picture, const PictureTarget& target) {
  if (PictureScaler::hasQuick420(picture)) {
    PictureView planes;
    if (const OSErr error = quick420(picture, planes); error != noErr) return error;
    convertTo2vuy(planes, target);
    return noErr;
  }
  if (hasOwnConversion(picture.layout)) {
    convertTo2vuy(picture, target);
    return noErr;
  }
  return scaler_.convert(picture, target);
}

bool FrameConverter420::reserve(std::vector<uint8_t>& memory, size_t bytes) {
  try {
    if (memory.size() < bytes) memory.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

template <class Job>
void FrameConverter420::sliced(const Frame420& out, const Job& job) {
  const int pairs = rowPairs(out.height);
  const int slices = std::max(1, std::min(threads_, pairs / kPairsPerSlice));
  workers_.run(threads_, slices, [&](int s) { job(s, pairs * int64_t(s) / slices, pairs * int64_t(s + 1) / slices); });
}

void FrameConverter420::ownLoops(const PictureView& picture, const Frame420& out) {
  const ptrdiff_t rowBytes = paddedRow(2 * out.width);
  sliced(out, [&](int slice, int first, int end) {
    if (picture.layout == PixelLayout::yuv420p) {
      (picture.fullRange ? squeezePlanes420 : copyPlanes420)(picture.planes, picture.strides, out, first, end);
    } else if (picture.layout == PixelLayout::uyvy422 && !picture.fullRange) {
      packed422To420(picture.planes[0], picture.strides[0], out, first, end);
    } else {
      // Each pair drawn into two '2vuy' rows of the slice's own, then converted.
      uint8_t* rows = rows_.data() + 2 * rowBytes * slice;
      for (int p = first; p < end; ++p) {
        convertRowsTo2vuy(picture, rows, rowBytes, 2 * p, std::min(2, out.height - 2 * p));
        packedPairTo420(rows, rowBytes, out, p);
      }
    }
  });
}

bool FrameConverter420::paddedPlanes(PixelLayout layout, int width, int height, int chromaHeight,
                                     PictureTarget& target) {
  const ptrdiff_t lumaStride = paddedRow(width), chromaStride = paddedRow((width + 1) / 2);
  const size_t lumaRows = size_t(height) + 1, chromaRows = size_t(chromaHeight) + 1;
  if (!reserve(picture_, size_t(lumaStride) * lumaRows + 2 * size_t(chromaStride) * chromaRows)) return false;
  target.layout = layout;
  target.width = width;
  target.height = height;
  target.planes[0] = picture_.data();
  target.planes[1] = target.planes[0] + lumaStride * ptrdiff_t(lumaRows);
  target.planes[2] = target.planes[1] + chromaStride * ptrdiff_t(chromaRows);
  target.strides[0] = lumaStride;
  target.strides[1] = target.strides[2] = chromaStride;
  return true;
}

OSErr FrameConverter420::throughPlanar(const PictureView& picture, const Frame420& out) {
  PictureTarget planar;
  if (!paddedPlanes(PixelLayout::yuv422p, out.width, out.height, out.height, planar)) return memFullErr;
  const ptrdiff_t lumaStride = planar.strides[0], chromaStride = planar.strides[1];
  if (const OSErr error = scaler_.convert(picture, planar, PictureScaler::Rounding::exact); error != noErr)
    return error;
  sliced(out, [&](int, int first, int end) {
    for (int p = first; p < end; ++p) {
      for (int r = 2 * p; r < std::min(2 * p + 2, out.height); ++r)
        std::memcpy(out.planes[0] + r * out.strides[0], planar.planes[0] + r * lumaStride, size_t(out.width));
      if (2 * p + 1 >= out.height) continue;
      for (int i = 1; i < 3; ++i) {
        const uint8_t* a = planar.planes[i] + 2 * p * chromaStride;
        averageRows(a, a + chromaStride, out.planes[i] + p * out.strides[i], out.width / 2);
      }
    }
  });
  return noErr;
}

OSErr FrameConverter420::throughPacked(const PictureView& picture, const Frame420& out) {
  const ptrdiff_t rowBytes = ptrdiff_t(out.width) * 2;
  if (!reserve(picture_, size_t(rowBytes) * size_t(out.height))) return memFullErr;
  PictureTarget packed;
  packed.width = out.width;
  packed.height = out.height;
  packed.planes[0] = picture_.data();
  packed.strides[0] = rowBytes;
  if (const OSErr error = scaler_.convert(picture, packed); error != noErr) return error;
  sliced(out, [&](int, int first, int end) { packed422To420(picture_.data(), rowBytes, out, first, end); });
  return noErr;
}

OSErr FrameConverter420::convert(const PictureView& picture, const Frame420& out) {
  if (out.width <= 0 || out.height <= 0) return noErr;
  if (hasOwnConversion(picture.layout)) {
    if (!reserve(rows_, size_t(2 * paddedRow(2 * out.width)) * size_t(threads_))) return memFullErr;
    ownLoops(picture, out);
    return noErr;
  }
  if (PictureScaler::hasQuick420(picture)) {
    PictureView planes;
    if (const OSErr error = quick420(picture, planes); error != noErr) return error;
    sliced(out, [&](int, int first, int end) { copyPlanes420(planes.planes, planes.strides, out, first, end); });
    return noErr;
  }
  return PictureScaler::planarMatchesPacked(picture) ? throughPlanar(picture, out) : throughPacked(picture, out);
}

}  // namespace qt
