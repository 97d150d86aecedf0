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
// Rounds up to a multiple of kMargin that leaves at least kMargin bytes spare: 704 gives 768, and
// 720 gives 832.
ptrdiff_t paddedRow(int bytes) { return (ptrdiff_t(bytes) + 2 * kMargin - 1) / kMargin * kMargin; }

// Pixels enough a slice that it is worth waking a thread for, which can take
// longer than the slice on a busy machine: the copies and squeezes of planes
// run at several bytes a cycle and need many more than the conversions
// through '2vuy' rows.
constexpr int64_t kPixelsPerSlice = int64_t(1) << 20;
constexpr int64_t kPixelsPerRowsSlice = int64_t(1) << 16;

}  // namespace

FrameConverter420::FrameConverter420() { setThreads(codecs::conversionThreadCount()); }

// quick_ is not told, as it has to stay on one thread. threads_ also bounds the number of slices,
// and convert() sizes rows_ by it.
void FrameConverter420::setThreads(int threads) {
  threads_ = std::max(1, threads);
  scaler_.setThreads(threads_);
}

bool FrameConverter420::converts(const PictureView& picture) {
  return hasOwnConversion(picture.layout) || PictureScaler::canRead(picture.pixelFormat);
}

// `planes` points into picture_, so it holds only until picture_ is next laid out or grown.
OSErr FrameConverter420::quick420(const PictureView& picture, PictureView& planes) {
  // Padded rows: the quick path writes past a row's end at small widths.
  PictureTarget target;
  if (!paddedPlanes(PixelLayout::yuv420p, picture.width, picture.height, (picture.height + 1) / 2, target))
    return memFullErr;
  if (const OSErr error = quick_.convert(picture, target); error != noErr) return error;
  planes = codecs::viewOf(target);
  return noErr;
}

// The first way that fits is taken, with the scaler as the last resort. The quick 4:2:0 planes are
// an intermediate picture, which convertTo2vuy then draws into the target.
OSErr FrameConverter420::draw(const PictureView& picture, const PictureTarget& target) {
  if (RgbToYcbcr::converts(picture)) {
    if (!rgb_.prepare(picture, threads_)) return memFullErr;
    sliced(target.width, target.height, kPixelsPerRowsSlice, [&](int slice, int first, int end) {
      // Slices count row pairs, so rows are twice that. The end is clipped for an odd height: in a
      // picture of 5 rows, pair 2 covers row 4 alone.
      rgb_.rowsTo2vuy(picture, slice, target.planes[0] + int64_t(2 * first) * target.strides[0], target.strides[0],
                      2 * first, std::min(2 * end, target.height));
    });
    return noErr;
  }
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

// Memory grows and is never shrunk, so further pictures of the same size allocate nothing. Growing
// may move the buffer: take pointers into it only after this call.
bool FrameConverter420::reserve(std::vector<uint8_t>& memory, size_t bytes) {
  try {
    if (memory.size() < bytes) memory.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The number of slices is the least of the threads, the row pairs and the pixels over
// `pixelsPerSlice`, but at least 1. A 1920 × 1080 picture gives 2073600 / 1048576 = 1 slice for
// plane copies, but up to 31 at 1 << 16, where the thread count is usually the limit.
template <class Job>
void FrameConverter420::sliced(int width, int height, int64_t pixelsPerSlice, const Job& job) {
  const int pairs = rowPairs(height);
  const int64_t enough = int64_t(width) * height / pixelsPerSlice;
  const int slices = int(std::max<int64_t>(1, std::min<int64_t>({threads_, pairs, enough})));
  // Each slice ends where the next begins, so every pair is done once whatever the remainder: 540
  // pairs in 8 slices split at 67, 135, 202 and so on. The product is taken in 64 bits before
  // dividing.
  workers_.run(threads_, slices, [&](int s) { job(s, pairs * int64_t(s) / slices, pairs * int64_t(s + 1) / slices); });
}

// Needs rows_ reserved by the caller, because the last branch writes there from several threads at
// once.
void FrameConverter420::ownLoops(const PictureView& picture, const Frame420& out) {
  const ptrdiff_t rowBytes = paddedRow(2 * out.width);
  // Marks the layouts that go to 4:2:0 by plain copies or squeezes and so want the larger slices.
  // Full-range uyvy422 is not among them, as it takes the way through '2vuy' rows below.
  const bool planes = picture.layout == PixelLayout::yuv420p || picture.layout == PixelLayout::yuv422p ||
                      (picture.layout == PixelLayout::uyvy422 && !picture.fullRange);
  sliced(out.width, out.height, planes ? kPixelsPerSlice : kPixelsPerRowsSlice, [&](int slice, int first, int end) {
    if (picture.layout == PixelLayout::yuv420p) {
      (picture.fullRange ? squeezePlanes420 : copyPlanes420)(picture.planes, picture.strides, out, first, end);
    } else if (picture.layout == PixelLayout::yuv422p) {
      planes422To420(picture.planes, picture.strides, picture.fullRange, out, first, end);
    } else if (picture.layout == PixelLayout::yuv422p10) {
      widePlanesTo420(picture.planes, picture.strides, 10, false, out, first, end);
    } else if (picture.layout == PixelLayout::yuv444p10 || picture.layout == PixelLayout::yuv444p12) {
      widePlanesTo420(picture.planes, picture.strides, picture.layout == PixelLayout::yuv444p12 ? 12 : 10, true, out,
                      first, end);
    } else if (picture.layout == PixelLayout::uyvy422 && !picture.fullRange) {
      packed422To420(picture.planes[0], picture.strides[0], out, first, end);
    } else {
      // Each pair drawn into two '2vuy' rows of the slice's own, then converted.
      uint8_t* rows = rows_.data() + 2 * rowBytes * slice;
      // The two rows are reused for each pair of the slice. No other slice touches them, since
      // each has its own 2 * rowBytes in rows_.
      for (int p = first; p < end; ++p) {
        // The last pair of an odd height has one row to draw: height 5 and pair 2 give min(2, 5 -
        // 4) = 1.
        convertRowsTo2vuy(picture, rows, rowBytes, 2 * p, std::min(2, out.height - 2 * p));
        packedPairTo420(rows, rowBytes, out, p);
      }
    }
  });
}

// All three planes lie in one block, luma first. `chromaHeight` sets the subsampling down the
// picture: half the rows for 4:2:0, all of them for 4:2:2.
bool FrameConverter420::paddedPlanes(PixelLayout layout, int width, int height, int chromaHeight,
                                     PictureTarget& target) {
  const ptrdiff_t lumaStride = paddedRow(width), chromaStride = paddedRow((width + 1) / 2);
  const size_t lumaRows = size_t(height) + 1, chromaRows = size_t(chromaHeight) + 1;
  // For 720 × 480 in 4:2:0 this is 832 * 481 for luma and twice 448 * 241 for chroma, 616128 bytes
  // in all.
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

// The scaler halves chroma only across, keeping a chroma row for each picture row; planes422To420
// then does the halving down the picture, split over the threads.
OSErr FrameConverter420::throughPlanar(const PictureView& picture, const Frame420& out) {
  PictureTarget planar;
  if (!paddedPlanes(PixelLayout::yuv422p, out.width, out.height, out.height, planar)) return memFullErr;
  if (const OSErr error = scaler_.convert(picture, planar, PictureScaler::Rounding::exact); error != noErr)
    return error;
  const uint8_t* const planes[3] = {planar.planes[0], planar.planes[1], planar.planes[2]};
  sliced(out.width, out.height, kPixelsPerSlice,
         [&](int, int first, int end) { planes422To420(planes, planar.strides, false, out, first, end); });
  return noErr;
}

// Makes the whole '2vuy' picture first and converts it afterwards. Its rows are packed tightly,
// without the padding that the planar writers need.
OSErr FrameConverter420::throughPacked(const PictureView& picture, const Frame420& out) {
  const ptrdiff_t rowBytes = ptrdiff_t(out.width) * 2;
  if (!reserve(picture_, size_t(rowBytes) * size_t(out.height))) return memFullErr;
  PictureTarget packed;
  packed.width = out.width;
  packed.height = out.height;
  packed.planes[0] = picture_.data();
  packed.strides[0] = rowBytes;
  if (const OSErr error = scaler_.convert(picture, packed); error != noErr) return error;
  sliced(out.width, out.height, kPixelsPerSlice,
         [&](int, int first, int end) { packed422To420(picture_.data(), rowBytes, out, first, end); });
  return noErr;
}

// An empty frame counts as success and leaves `out` untouched. The ways through picture_ and rows_
// reuse these buffers from call to call, so one converter can serve only one conversion at a time.
OSErr FrameConverter420::convert(const PictureView& picture, const Frame420& out) {
  if (out.width <= 0 || out.height <= 0) return noErr;
  if (RgbToYcbcr::converts(picture)) {
    if (!rgb_.prepare(picture, threads_)) return memFullErr;
    sliced(out.width, out.height, kPixelsPerRowsSlice,
           [&](int slice, int first, int end) { rgb_.pairsTo420(picture, slice, out, first, end); });
    return noErr;
  }
  if (hasOwnConversion(picture.layout)) {
    // Two padded '2vuy' rows for each thread, which is enough because sliced() never makes more
    // slices than threads_. They are reserved before the workers start, as growing the buffer
    // later would move rows in use.
    if (!reserve(rows_, size_t(2 * paddedRow(2 * out.width)) * size_t(threads_))) return memFullErr;
    ownLoops(picture, out);
    return noErr;
  }
  if (PictureScaler::hasQuick420(picture)) {
    PictureView planes;
    if (const OSErr error = quick420(picture, planes); error != noErr) return error;
    // The planes are already 4:2:0, so only copying is left, and that can be split although the
    // scaling before it was not.
    sliced(out.width, out.height, kPixelsPerSlice,
           [&](int, int first, int end) { copyPlanes420(planes.planes, planes.strides, out, first, end); });
    return noErr;
  }
  // The shorter planar way is taken only where the scaler reports that its planes match its packed
  // output; otherwise the bytes would differ from those of drawing into '2vuy' first.
  return PictureScaler::planarMatchesPacked(picture) ? throughPlanar(picture, out) : throughPacked(picture, out);
}

}  // namespace qt
