// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/turbo_jpeg.h"

#include <new>

#include <turbojpeg.h>

extern "C" {
#include <libavutil/buffer.h>
}

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/motion_jpeg_b_reading.h"
#include "quicktime/core/four_char_code.h"

namespace qt::codecs {

namespace {

// FFmpeg's pixel format for the planes of a JPEG picture's subsampling.
AVPixelFormat formatOf(int subsampling) {
  switch (subsampling) {
    case TJSAMP_444: return AV_PIX_FMT_YUVJ444P;
    case TJSAMP_422: return AV_PIX_FMT_YUVJ422P;
    case TJSAMP_420: return AV_PIX_FMT_YUVJ420P;
    case TJSAMP_GRAY: return AV_PIX_FMT_GRAY8;
    case TJSAMP_440: return AV_PIX_FMT_YUVJ440P;
    case TJSAMP_411: return AV_PIX_FMT_YUVJ411P;
    default: return AV_PIX_FMT_NONE;
  }
}

}  // namespace

bool TurboJpeg::decodes(FourCharCode format) {
  return format == fourcc("jpeg") || format == fourcc("mjpa") || format == fourcc("AVDJ") ||
         format == fourcc("dmb1") || format == fourcc("mjpb");
}

std::unique_ptr<TurboJpeg> TurboJpeg::open(FourCharCode format, int width, int height, ReusedBuffers* shared) {
  tjhandle handle = tjInitDecompress();
  if (!handle) return nullptr;
  std::unique_ptr<TurboJpeg> decoder(new (std::nothrow) TurboJpeg(handle, format == fourcc("mjpb"), width, height));
  if (!decoder) {
    tjDestroy(handle);
    return nullptr;
  }
  if (!shared) {
    decoder->own_.reset(new (std::nothrow) ReusedBuffers);
    if (!decoder->own_) return nullptr;
    shared = decoder->own_.get();
  }
  decoder->buffers_ = shared;
  return decoder;
}

TurboJpeg::~TurboJpeg() { tjDestroy(handle_); }

AVFrame* TurboJpeg::decode(const uint8_t* data, size_t size) {
  if (markerless_) {
    try {
      if (!fromMotionJpegB(data, size, rebuilt_)) return nullptr;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    data = rebuilt_.data();
    size = rebuilt_.size();
  }
  if (size > 0x7FFFFFFF) return nullptr;
  const auto bytes = static_cast<unsigned long>(size);
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(handle_, data, bytes, &width, &height, &subsampling, &colourSpace) != 0) return nullptr;
  // A picture of another size is a field of an interlaced one, or not the
  // movie's: FFmpeg's decoder knows what to make of it.
  const AVPixelFormat format = formatOf(subsampling);
  if (width != width_ || height != height_ || format == AV_PIX_FMT_NONE ||
      (colourSpace != TJCS_YCbCr && colourSpace != TJCS_GRAY))
    return nullptr;
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->width = width;
  frame->height = height;
  frame->format = format;
  frame->color_range = AVCOL_RANGE_JPEG;
  // TurboJPEG writes whole subsampling blocks: planes of its own sizes, rows
  // aligned as FFmpeg aligns them.
  constexpr int kAlign = 32;
  const int planeCount = subsampling == TJSAMP_GRAY ? 1 : 3;
  int strides[3] = {}, offsets[3] = {}, frameBytes = 0;
  for (int i = 0; i < planeCount; ++i) {
    const int planeWidth = tjPlaneWidth(i, width, subsampling), planeHeight = tjPlaneHeight(i, height, subsampling);
    if (planeWidth <= 0 || planeHeight <= 0) return nullptr;
    strides[i] = (planeWidth + kAlign - 1) / kAlign * kAlign;
    offsets[i] = frameBytes;
    if (int64_t(frameBytes) + int64_t(strides[i]) * planeHeight > 0x7FFFFFFF - kAlign) return nullptr;
    frameBytes += strides[i] * planeHeight;
  }
  frame->buf[0] = buffers_->get(size_t(frameBytes) + kAlign);
  if (!frame->buf[0]) return nullptr;
  unsigned char* planes[3] = {};
  for (int i = 0; i < planeCount; ++i) {
    planes[i] = frame->buf[0]->data + offsets[i];
    frame->data[i] = planes[i];
    frame->linesize[i] = strides[i];
  }
  // Any warning (a damaged or cut picture) leaves the picture to FFmpeg,
  // which conceals what it can; scans are bounded against crafted pictures.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (tjDecompressToYUVPlanes(handle_, data, bytes, planes, width, strides, height, flags) != 0) return nullptr;
  return frame.release();
}

}  // namespace qt::codecs
