// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/turbo_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <new>

// jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>

extern "C" {
#include <libavutil/buffer.h>
}

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/motion_jpeg_b_reading.h"
#include "quicktime/core/four_char_code.h"

namespace qt::codecs {

// libjpeg's decompressor, its errors and warnings turned into a jump back to
// the step that ran into them: either leaves the picture to FFmpeg, which
// conceals what it can. The steps that libjpeg may jump out of hold nothing
// that needs destroying.
struct TurboJpeg::Decompressor {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf back{};
  bool created = false;
  std::vector<JSAMPROW> rows[3];  // the rows of each plane, whole iMCU rows of them

  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&info);
  }

  static Decompressor& of(j_common_ptr common) { return *static_cast<Decompressor*>(common->client_data); }
  [[noreturn]] static void giveUp(j_common_ptr common) { std::longjmp(of(common).back, 1); }
  static void onMessage(j_common_ptr common, int level) {
    if (level < 0) giveUp(common);
  }
  static void quiet(j_common_ptr) {}
  // A crafted progressive picture can have scans without end.
  static void boundScans(j_common_ptr common) {
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > 500) giveUp(common);
  }

  bool create() {
    info.err = jpeg_std_error(&errors);
    errors.error_exit = giveUp;
    errors.emit_message = onMessage;
    errors.output_message = quiet;
    info.client_data = this;
    if (setjmp(back)) return false;
    jpeg_create_decompress(&info);  // keeps err and client_data
    progress.progress_monitor = boundScans;
    info.progress = &progress;
    created = true;
    return true;
  }

  bool readHeader(const uint8_t* data, unsigned long size) {
    if (setjmp(back)) return false;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    return true;
  }

  // The picture whose header was read, as coded, into the rows set out.
  bool decodeRows() {
    if (setjmp(back)) return false;
    info.raw_data_out = TRUE;
    info.do_fancy_upsampling = FALSE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const JDIMENSION lines = JDIMENSION(info.max_v_samp_factor * info.min_DCT_scaled_size);
    for (JDIMENSION row = 0; info.output_scanline < info.output_height; ++row) {
      if (row >= info.total_iMCU_rows) return false;
      JSAMPARRAY planes[3] = {};
      for (int c = 0; c < info.num_components; ++c)
        planes[c] = rows[c].data() + size_t(row) * size_t(info.comp_info[c].v_samp_factor * info.min_DCT_scaled_size);
      if (jpeg_read_raw_data(&info, planes, lines) == 0) return false;
    }
    jpeg_finish_decompress(&info);
    return true;
  }
};

namespace {

// FFmpeg's pixel format for a picture's planes: grey, or Y'CbCr in one of the
// samplings that TurboJPEG names, also when their factors are written in the
// other ways it takes; none otherwise.
AVPixelFormat formatOf(const jpeg_decompress_struct& info) {
  if (info.num_components == 1) return info.jpeg_color_space == JCS_GRAYSCALE ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_NONE;
  if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr) return AV_PIX_FMT_NONE;
  const jpeg_component_info* c = info.comp_info;
  const int h = c[0].h_samp_factor, v = c[0].v_samp_factor, ch = c[1].h_samp_factor, cv = c[1].v_samp_factor;
  if (c[2].h_samp_factor != ch || c[2].v_samp_factor != cv) return AV_PIX_FMT_NONE;
  struct Sampling {
    int h, v, ch, cv;
    AVPixelFormat format;
  };
  static constexpr Sampling kSamplings[] = {
      {1, 1, 1, 1, AV_PIX_FMT_YUVJ444P}, {2, 1, 1, 1, AV_PIX_FMT_YUVJ422P}, {2, 2, 1, 1, AV_PIX_FMT_YUVJ420P},
      {1, 2, 1, 1, AV_PIX_FMT_YUVJ440P}, {4, 1, 1, 1, AV_PIX_FMT_YUVJ411P},
      // 4:2:2 and 4:4:0 with luma's factors 2 × 2
      {2, 2, 1, 2, AV_PIX_FMT_YUVJ422P}, {2, 2, 2, 1, AV_PIX_FMT_YUVJ440P}};
  for (const Sampling& s : kSamplings)
    if (s.h == h && s.v == v && s.ch == ch && s.cv == cv) return s.format;
  // 4:4:4 with the same factors for every component, up to three blocks each
  return ch == h && cv == v && h * v <= 3 ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_NONE;
}

}  // namespace

bool TurboJpeg::decodes(FourCharCode format) {
  return format == fourcc("jpeg") || format == fourcc("mjpa") || format == fourcc("AVDJ") ||
         format == fourcc("dmb1") || format == fourcc("mjpb");
}

TurboJpeg::TurboJpeg(std::unique_ptr<Decompressor> decompressor, bool markerless, int width, int height)
    : decompressor_(std::move(decompressor)), markerless_(markerless), width_(width), height_(height) {}

std::unique_ptr<TurboJpeg> TurboJpeg::open(FourCharCode format, int width, int height, ReusedBuffers* shared) {
  std::unique_ptr<Decompressor> decompressor(new (std::nothrow) Decompressor);
  if (!decompressor || !decompressor->create()) return nullptr;
  std::unique_ptr<TurboJpeg> decoder(
      new (std::nothrow) TurboJpeg(std::move(decompressor), format == fourcc("mjpb"), width, height));
  if (!decoder) return nullptr;
  if (!shared) {
    decoder->own_.reset(new (std::nothrow) ReusedBuffers);
    if (!decoder->own_) return nullptr;
    shared = decoder->own_.get();
  }
  decoder->buffers_ = shared;
  return decoder;
}

TurboJpeg::~TurboJpeg() = default;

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
  Decompressor& d = *decompressor_;
  FramePtr frame;
  if (d.readHeader(data, static_cast<unsigned long>(size))) frame.reset(framePlanes());
  if (!frame || !d.decodeRows()) {
    jpeg_abort_decompress(&d.info);
    return nullptr;
  }
  return frame.release();
}

AVFrame* TurboJpeg::framePlanes() {
  Decompressor& d = *decompressor_;
  const jpeg_decompress_struct& info = d.info;
  // A picture of another size is a field of an interlaced one, or not the
  // movie's: FFmpeg's decoder knows what to make of it.
  const AVPixelFormat format = formatOf(info);
  if (format == AV_PIX_FMT_NONE || int64_t(info.image_width) != width_ || int64_t(info.image_height) != height_)
    return nullptr;
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->width = width_;
  frame->height = height_;
  frame->format = format;
  frame->color_range = AVCOL_RANGE_JPEG;
  // libjpeg writes whole blocks and whole iMCU rows: planes of those sizes,
  // rows aligned as FFmpeg aligns them.
  constexpr int64_t kAlign = 32;
  int64_t strides[3] = {}, heights[3] = {}, offsets[3] = {}, frameBytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    strides[c] = (int64_t(component.width_in_blocks) * DCTSIZE + kAlign - 1) / kAlign * kAlign;
    heights[c] = int64_t(info.total_iMCU_rows) * component.v_samp_factor * info.min_DCT_scaled_size;
    offsets[c] = frameBytes;
    frameBytes += strides[c] * heights[c];
    if (frameBytes > 0x7FFFFFFF - kAlign) return nullptr;
  }
  frame->buf[0] = buffers_->get(size_t(frameBytes + kAlign));
  if (!frame->buf[0]) return nullptr;
  for (int c = 0; c < info.num_components; ++c) {
    try {
      d.rows[c].resize(size_t(heights[c]));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    frame->data[c] = frame->buf[0]->data + offsets[c];
    frame->linesize[c] = int(strides[c]);
    for (int64_t r = 0; r < heights[c]; ++r) d.rows[c][size_t(r)] = frame->data[c] + r * strides[c];
  }
  return frame.release();
}

}  // namespace qt::codecs
