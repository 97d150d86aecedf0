// SPDX-License-Identifier: LGPL-2.1-or-later
// The 'jpeg' compressor's pictures: FFmpeg's decoder reads them back close
// to the source at every quality level and size from 1 x 1; their Huffman
// tables are as small as libjpeg's own optimisation makes for the same
// coefficients (which libjpeg's decoder reads in full); and a picture's
// bytes do not depend on the pictures before it.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <jpeglib.h>

#include "quicktime/codecs/video_encoder.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

namespace {

using qt::codecs::EncodedFrame;
using qt::codecs::VideoEncoder;
using qt::codecs::VideoEncoderSettings;

// A '2vuy' picture: smooth gradients with a fine texture and an edge, in video range.
std::vector<uint8_t> picture(int width, int height, int seed) {
  std::vector<uint8_t> pixels(size_t(width) * 2 * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 2];
      const int luma = 40 + (x * 3 + y * 2 + seed * 7) % 120 + ((x ^ y) & 3) * 5 + (x > width / 2 ? 40 : 0);
      p[0] = uint8_t(x % 2 == 0 ? 100 + (y * 3 + seed) % 60 : 90 + (x * 2) % 70);  // Cb, then Cr
      p[1] = uint8_t(luma);
    }
  return pixels;
}

std::vector<uint8_t> encode(VideoEncoder& encoder, const std::vector<uint8_t>& pixels) {
  EncodedFrame frame;
  if (encoder.encode(pixels.data(), encoder.settings().width * 2, frame) != noErr) return {};
  return std::vector<uint8_t>(frame.data, frame.data + frame.size);
}

std::unique_ptr<VideoEncoder> jpegEncoder(int width, int height, uint32_t quality) {
  VideoEncoderSettings settings;
  settings.codecType = fourcc("jpeg");
  settings.width = width;
  settings.height = height;
  settings.quality = quality;
  OSErr error = noErr;
  return VideoEncoder::open(settings, error);
}

// PSNR of the luma FFmpeg's decoder gives against the source's, taken to
// full range as the compressor takes it; -1 when FFmpeg does not decode it.
double decodedLumaPsnr(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& source, int width, int height) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  double psnr = -1;
  std::vector<uint8_t> padded(jpeg);
  padded.resize(jpeg.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  packet->data = padded.data();
  packet->size = int(jpeg.size());
  if (avcodec_open2(context, codec, nullptr) == 0 && avcodec_send_packet(context, packet) == 0 &&
      avcodec_receive_frame(context, frame) == 0 && frame->width == width && frame->height == height &&
      frame->format == AV_PIX_FMT_YUVJ420P) {
    double error = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double full = (source[(size_t(y) * size_t(width) + size_t(x)) * 2 + 1] - 16) * 255.0 / 219.0;
        const double difference = frame->data[0][y * frame->linesize[0] + x] - full;
        error += difference * difference;
      }
    error /= double(width) * height;
    psnr = error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return psnr;
}

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The picture's coefficients as libjpeg's decoder reads them, written again
// with libjpeg's optimised Huffman tables: its size, or 0 when libjpeg fails.
size_t sizeWithLibjpegOptimisation(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  ErrorTrap errors{};
  in.err = out.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); };
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump) == 0) {
    jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    jpeg_copy_critical_parameters(&in, &out);
    out.optimize_coding = TRUE;
    jpeg_mem_dest(&out, &bytes, &size);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
  } else {
    size = 0;
  }
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  std::free(bytes);
  return size;
}

struct Size {
  int width, height;
};

const Size kSizes[] = {{1, 1}, {2, 1}, {1, 9}, {3, 5}, {17, 9}, {33, 31}, {64, 48}, {127, 65}};

#ifdef QTPLUGIN_UNDER_VALGRIND
const uint32_t kQualities[] = {0x200};
#else
// Each level's lowest quality, from lossless to the least.
const uint32_t kQualities[] = {0x400, 0x3FF, 0x300, 0x200, 0x100, 0};
#endif

// The least PSNR of each level on the test pictures (their sharp texture
// costs a few dB), well above what a picture coded wrongly gives.
double leastPsnr(uint32_t quality) {
  if (quality >= 0x400) return 40;
  if (quality >= 0x300) return 34;
  if (quality >= 0x200) return 32;
  if (quality >= 0x100) return 28;
  return 24;
}

TEST(JpegEncoder, FfmpegDecodesEverySizeAndLevelCloseToTheSource) {
  for (const uint32_t quality : kQualities)
    for (const Size& size : kSizes) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " quality " +
                   std::to_string(quality));
      const std::unique_ptr<VideoEncoder> encoder = jpegEncoder(size.width, size.height, quality);
      ASSERT_NE(encoder, nullptr);
      const std::vector<uint8_t> source = picture(size.width, size.height, 1);
      const std::vector<uint8_t> jpeg = encode(*encoder, source);
      ASSERT_FALSE(jpeg.empty());
      EXPECT_LE(jpeg.size(), encoder->maxFrameSize());
      EXPECT_GE(decodedLumaPsnr(jpeg, source, size.width, size.height), leastPsnr(quality));
    }
}

TEST(JpegEncoder, HuffmanTablesAreAsSmallAsLibjpegsOptimisedOnes) {
  for (const Size& size : {Size{1, 1}, Size{33, 31}, Size{127, 65}, Size{320, 240}})
    for (const uint32_t quality : {0x3FFu, 0x200u, 0u}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " quality " +
                   std::to_string(quality));
      const std::unique_ptr<VideoEncoder> encoder = jpegEncoder(size.width, size.height, quality);
      ASSERT_NE(encoder, nullptr);
      const std::vector<uint8_t> jpeg = encode(*encoder, picture(size.width, size.height, 2));
      const size_t optimised = sizeWithLibjpegOptimisation(jpeg);
      ASSERT_GT(optimised, 0u);
      // Our DC tables code every category, libjpeg's only those the picture has.
      EXPECT_LE(jpeg.size(), optimised + optimised / 200 + 24);
    }
}

TEST(JpegEncoder, APictureDoesNotDependOnThoseBeforeIt) {
  const std::unique_ptr<VideoEncoder> encoder = jpegEncoder(120, 90, 0x200);
  ASSERT_NE(encoder, nullptr);
  const std::vector<uint8_t> first = encode(*encoder, picture(120, 90, 3));
  EXPECT_NE(encode(*encoder, picture(120, 90, 4)), first);
  EXPECT_EQ(encode(*encoder, picture(120, 90, 3)), first);
  EXPECT_EQ(encode(*jpegEncoder(120, 90, 0x200), picture(120, 90, 3)), first);
}

}  // namespace
