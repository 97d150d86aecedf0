// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/picture_scaler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/ffmpeg_libraries.h"
#include "quicktime/core/result_codes.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qt::codecs {

namespace {

// What a conversion context is made for.
struct Shape {
  int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1;
  int targetWidth = 0, targetHeight = 0, targetFormat = -1;
  int flags = 0, threads = 0;
  bool operator==(const Shape& o) const {
    // The thread count takes part because libswscale sets up its threads when the context is
    // initialised, so a new count needs a new context.
    return std::tie(sourceWidth, sourceHeight, sourceFormat, targetWidth, targetHeight, targetFormat, flags,
                    threads) == std::tie(o.sourceWidth, o.sourceHeight, o.sourceFormat, o.targetWidth,
                                         o.targetHeight, o.targetFormat, o.flags, o.threads);
  }
};

// Gives an initialised context that the caller must free, or null. The options go in before
// sws_init_context, which builds the filters from them, and the first one refused ends the chain.
SwsContext* makeContext(const Shape& s) {
  SwsContext* c = sws_alloc_context();
  if (!c) return nullptr;
  const bool set = av_opt_set_int(c, "srcw", s.sourceWidth, 0) >= 0 && av_opt_set_int(c, "srch", s.sourceHeight, 0) >= 0 &&
                   av_opt_set_int(c, "src_format", s.sourceFormat, 0) >= 0 &&
                   av_opt_set_int(c, "dstw", s.targetWidth, 0) >= 0 && av_opt_set_int(c, "dsth", s.targetHeight, 0) >= 0 &&
                   av_opt_set_int(c, "dst_format", s.targetFormat, 0) >= 0 &&
                   av_opt_set_int(c, "sws_flags", s.flags, 0) >= 0 && av_opt_set_int(c, "threads", s.threads, 0) >= 0;
  if (!set || sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  return c;
}

// A frame over planes that someone else owns: libswscale's threaded entry
// takes frames, and references their buffers instead of copying them when
// they have one.
void describe(AVFrame& frame, AVBufferRef* owner, int width, int height, int format, const uint8_t* const planes[4],
              const int strides[4]) {
  frame.width = width;
  frame.height = height;
  frame.format = format;
  // The frame takes over this reference and drops it when it is freed. It may be null if
  // av_buffer_ref failed, which scaleFrames checks once both frames are filled in.
  frame.buf[0] = owner;
  for (int i = 0; i < 4; ++i) {
    // AVFrame has no const planes; the cast is there for the source, which the conversion only
    // reads.
    frame.data[i] = const_cast<uint8_t*>(planes[i]);
    frame.linesize[i] = strides[i];
  }
}

void keep(void*, uint8_t*) {}

}  // namespace

// What is kept from one conversion to the next: the libswscale context with the shape it was made
// for, and buffers worth reusing.
struct PictureScaler::Context {
  SwsContext* scale = nullptr;
  Shape shape;
  std::vector<uint8_t> oddRows;  // whole pixel pairs, for a packed target of odd width
  BufferPtr borrowed;  // the stand-in owner of the frames' planes
  ~Context() {
    if (scale) ScaleContextFree()(scale);
  }

  // Converts through the threaded entry, which slices the target's rows.
  int scaleFrames(const Shape& s, const uint8_t* const sourcePlanes[4], const int sourceStrides[4],
                  uint8_t* const targetPlanes[4], const int targetStrides[4]) {
    static uint8_t nothing;
    // Made at the first threaded conversion and kept. Each frame gets a reference of its own, so
    // freeing the frames leaves this one alive.
    if (!borrowed) borrowed.reset(av_buffer_create(&nothing, 1, keep, nullptr, AV_BUFFER_FLAG_READONLY));
    FramePtr source(av_frame_alloc()), target(av_frame_alloc());
    if (!borrowed || !source || !target) return AVERROR(ENOMEM);
    describe(*source, av_buffer_ref(borrowed.get()), s.sourceWidth, s.sourceHeight, s.sourceFormat, sourcePlanes,
             sourceStrides);
    describe(*target, av_buffer_ref(borrowed.get()), s.targetWidth, s.targetHeight, s.targetFormat, targetPlanes,
             targetStrides);
    if (!source->buf[0] || !target->buf[0]) return AVERROR(ENOMEM);
    const int error = sws_scale_frame(scale, target.get(), source.get());
    // sws_scale_frame reports success as a value that may be 0, while sws_scale returns rows.
    // Giving the height here lets convert judge both by one test, in which 0 rows is a failure.
    return error < 0 ? error : s.targetHeight;
  }
};

PictureScaler::PictureScaler() = default;
PictureScaler::~PictureScaler() = default;

bool PictureScaler::canRead(int pixelFormat) {
  const auto format = AVPixelFormat(pixelFormat);
  // The order matters: the library is loaded before it is asked anything, and a number that names
  // no pixel format has no descriptor, so it stops before sws_isSupportedInput.
  return loadFfmpeg(FfmpegLibrary::swscale) && av_pix_fmt_desc_get(format) && sws_isSupportedInput(format);
}

bool PictureScaler::planarMatchesPacked(const PictureView& source) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(source.pixelFormat));
  if (!desc || !canRead(source.pixelFormat)) return false;
  for (int c = 0; c < desc->nb_components; ++c)
    if (desc->comp[c].depth > 8) return false;
  // Negating around the shift rounds up: 7 rows subsampled by two give -(-7 >> 1) = 4 chroma rows,
  // as 8 rows do, so both heights are turned down.
  const int chromaRows = -((-source.height) >> desc->log2_chroma_h);
  return desc->log2_chroma_h == 0 || chromaRows != 4;
}

bool PictureScaler::hasQuick420(const PictureView& source) { return source.pixelFormat == AV_PIX_FMT_YUV410P; }

namespace {

// One thread for each 131072 target pixels: 640 × 480 asks for 2, 1920 × 1080 for 15, before
// convert limits the number to threads_.
constexpr int64_t kPixelsPerThread = int64_t(1) << 17;

}  // namespace

// Keeping this at 1 or more also keeps the bounds of std::clamp in convert in order, without which
// its result is undefined.
void PictureScaler::setThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }

OSErr PictureScaler::convert(const PictureView& source, const PictureTarget& target, Rounding rounding) {
  if (!context_) {
    context_.reset(new (std::nothrow) Context);
    if (!context_) return memFullErr;
  }
  if (!canRead(source.pixelFormat)) return codecErr;
  Shape shape;
  shape.sourceWidth = source.width;
  shape.sourceHeight = source.height;
  shape.sourceFormat = source.pixelFormat;
  shape.targetWidth = target.width;
  shape.targetHeight = target.height;
  shape.targetFormat = pixelFormatOf(target.layout);
  // ffmpeg's own default filter, so that pictures converted here match its tools'.
  shape.flags = SWS_BICUBIC | (rounding == Rounding::exact ? SWS_ACCURATE_RND : 0);
  // Small pictures stay on one thread: waking the others would cost more than their share.
  shape.threads = int(std::clamp<int64_t>(int64_t(target.width) * target.height / kPixelsPerThread, 1, threads_));
  Context& c = *context_;
  // Making a context means computing its filters, so a run of pictures of one shape shares a
  // single context.
  if (!c.scale || !(c.shape == shape)) {
    sws_freeContext(c.scale);
    c.scale = makeContext(shape);
    // Recorded even when makeContext failed: the null context alone makes the next call try again.
    c.shape = shape;
    if (!c.scale) return memFullErr;
  }
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  // The setter takes all the values at once, so the coefficients, brightness, contrast and
  // saturation are read first and handed back as they were. The 0 passed for the target asks for
  // video range.
  if (sws_getColorspaceDetails(c.scale, &inverse, &sourceRange, &table, &targetRange, &brightness, &contrast,
                               &saturation) >= 0) {
    sws_setColorspaceDetails(c.scale, inverse, source.fullRange ? 1 : sourceRange, table, 0, brightness, contrast,
                             saturation);
  }
  int sourceStrides[kMaxPlanes];
  for (int i = 0; i < kMaxPlanes; ++i) sourceStrides[i] = int(source.strides[i]);
  // libswscale reads four plane pointers and strides on either side.
  uint8_t* targetPlanes[4] = {target.planes[0], target.planes[1], target.planes[2], nullptr};
  int targetStrides[4] = {int(target.strides[0]), int(target.strides[1]), int(target.strides[2]), 0};
  // libswscale writes packed 4:2:2 in whole pixel pairs: an odd last pixel
  // would reach past the target's row, so such rows go through a buffer.
  const bool oddPacked = target.layout == PixelLayout::uyvy422 && (target.width & 1);
  // The row rounded up to whole pairs: a width of 5 takes 12 bytes here, while the target's row
  // holds 10.
  const size_t pairRow = size_t(target.width + 1) * 2;
  if (oddPacked) {
    // Growing the buffer may throw; the exception is turned into a result code, as for the other
    // allocations.
    try {
      c.oddRows.resize(pairRow * size_t(target.height));
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
    targetPlanes[0] = c.oddRows.data();
    targetStrides[0] = int(pairRow);
  }
  const int rows = shape.threads > 1
                       ? c.scaleFrames(shape, source.planes, sourceStrides, targetPlanes, targetStrides)
                       : sws_scale(c.scale, source.planes, sourceStrides, 0, source.height, targetPlanes,
                                   targetStrides);
  // Tested first, because AVERROR codes are negative and the next line would report this one as
  // codecErr.
  if (rows == AVERROR(ENOMEM)) return memFullErr;
  if (rows <= 0) return codecErr;
  // Copies 2 × width bytes a row, which leaves out the last pair's Cr and second Y': 10 bytes of
  // 12 at a width of 5.
  if (oddPacked)
    for (int y = 0; y < target.height; ++y)
      std::memcpy(target.planes[0] + y * target.strides[0], c.oddRows.data() + size_t(y) * pairRow,
                  size_t(target.width) * 2);
  return noErr;
}

}  // namespace qt::codecs
