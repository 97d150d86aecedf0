// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/video_encoder_table.h"

#include <iterator>

#include "quicktime/codecs/motion_jpeg_a.h"
#include "quicktime/codecs/motion_jpeg_b.h"
#include "quicktime/codecs/video_encoders.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

namespace qt::codecs {
namespace {

// Keeps the compressors as one constant table and answers every question about a type by finding
// its row. A row pairs the type with an FFmpeg codec, an input pixel format, a name and a size
// check of its own. Size questions pass two stages: limits common to all rows first, then the
// row's check, so the small checks here can assume sides from 1 to 16384. This one adds nothing to
// those limits. Nothing is written after start-up, so the calls need no order.
OSErr anySize(int32_t, int32_t) { return noErr; }

// H.261 codes CIF and QCIF pictures only.
OSErr h261Size(int32_t width, int32_t height) {
  // Orientation counts: 352 × 288 passes, 288 × 352 gives paramErr.
  return (width == 352 && height == 288) || (width == 176 && height == 144) ? noErr : paramErr;
}

// Baseline H.263: sub-QCIF, QCIF, CIF, 4CIF and 16CIF.
OSErr h263Size(int32_t width, int32_t height) {
  constexpr int32_t kSizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  for (const auto& size : kSizes)
    if (width == size[0] && height == size[1]) return noErr;
  return paramErr;
}

OSErr evenSize(int32_t width, int32_t height) { return width % 2 == 0 && height % 2 == 0 ? noErr : paramErr; }

// 320 × 240 passes; 322 × 240 is refused, as 322 leaves 2 over.
OSErr cinepakSize(int32_t width, int32_t height) { return width % 4 == 0 && height % 4 == 0 ? noErr : paramErr; }

OSErr sorensonSize(int32_t width, int32_t height) { return width < 4096 && height < 4096 ? noErr : paramErr; }

// FFmpeg only decodes 'SVQ3': its encoder is our own (svq3_encoder.h). The
// JPEG rows are libjpeg-turbo's pictures (jpeg_encoder.h), which 'mjpa' and
// 'mjpb' restructure; their other fields are not read.
constexpr VideoEncoderRow kEncoders[] = {
    {fourcc("h261"), AV_CODEC_ID_H261, AV_PIX_FMT_YUV420P, "H.261", false, true, h261Size, nullptr},
    {fourcc("h263"), AV_CODEC_ID_H263, AV_PIX_FMT_YUV420P, "H.263", false, true, h263Size, nullptr},
    {fourcc("jpeg"), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, "Photo - JPEG", false, true, anySize, nullptr},
    {fourcc("mjpa"), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, "Motion JPEG A", false, true, anySize,
     addMotionJpegAHeader},
    {fourcc("mjpb"), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, "Motion JPEG B", false, true, anySize, toMotionJpegB},
    {fourcc("SVQ1"), AV_CODEC_ID_SVQ1, AV_PIX_FMT_YUV410P, "Sorenson Video", false, true, sorensonSize, nullptr},
    {fourcc("SVQ3"), AV_CODEC_ID_SVQ3, AV_PIX_FMT_YUVJ420P, "Sorenson Video 3", false, true, sorensonSize, nullptr},
    {fourcc("cvid"), AV_CODEC_ID_CINEPAK, AV_PIX_FMT_RGB24, "Cinepak", false, false, cinepakSize, nullptr},
    {fourcc("mp4v"), AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, "MPEG-4 Video", true, true, evenSize, nullptr},
    {fourcc("raw "), AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_RGB24, "None", false, false, anySize, nullptr},
};

// Applies to both sides of every type, inclusive: 16384 passes, 16385 does not.
constexpr int32_t kMaxSide = 16384;

}  // namespace

// The row lives in the constant table, so a session can keep the pointer for its whole life.
const VideoEncoderRow* findVideoEncoder(OSType codecType) {
  for (const VideoEncoderRow& row : kEncoders)
    if (row.codecType == codecType) return &row;
  return nullptr;
}

bool canEncodeVideo(OSType codecType) { return findVideoEncoder(codecType) != nullptr; }

OSErr checkVideoSize(OSType codecType, int32_t width, int32_t height) {
  const VideoEncoderRow* row = findVideoEncoder(codecType);
  // An unknown type is reported before any size, whatever the size. VideoEncoder::open uses its
  // row without a null test because noErr from here proves that the row exists.
  if (!row) return noCodecErr;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return paramErr;
  // Example: 'SVQ1' at 4096 × 100 passes the common limits, then sorensonSize refuses it.
  return row->checkSize(width, height);
}

const char* videoCompressorName(OSType codecType) {
  const VideoEncoderRow* row = findVideoEncoder(codecType);
  // An unknown type gives an empty string, never null.
  return row ? row->name : "";
}

}  // namespace qt::codecs
