// SPDX-License-Identifier: LGPL-2.1-or-later
// JPEG samples decoded on several threads give the pictures, in the order,
// that one thread gives: those libjpeg-turbo decodes and those it leaves to
// FFmpeg's decoder (a damaged picture, one of another size) among them, and
// after a reset with pictures under way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/codecs/video_decoder.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

void setThreads(const char* value) {
#ifdef _WIN32
  _putenv_s("QTPLUGIN_THREADS", value);
#else
  setenv("QTPLUGIN_THREADS", value, 1);
#endif
}

// A JPEG picture from FFmpeg's encoder: a pattern that moves with `seed`.
std::vector<uint8_t> jpegPicture(int width, int height, AVPixelFormat format, int seed) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->pix_fmt = format;
  context->time_base = {1, 25};
  std::vector<uint8_t> bytes;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (avcodec_open2(context, codec, nullptr) == 0) {
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame, 0) == 0) {
      for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane == 0 || format == AV_PIX_FMT_YUVJ422P ? height : height / 2); ++y)
          for (int x = 0; x < frame->linesize[plane]; ++x)
            frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(x * (plane + 3) + y * 5 + seed * 11);
      if (avcodec_send_frame(context, frame) == 0 && avcodec_receive_packet(context, packet) == 0)
        bytes.assign(packet->data, packet->data + packet->size);
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return bytes;
}

struct Picture {
  int64_t tag;
  int width, height;
  std::vector<uint8_t> bytes;  // every plane's visible samples
  bool operator==(const Picture& o) const {
    return tag == o.tag && width == o.width && height == o.height && bytes == o.bytes;
  }
};

Picture pictureOf(const qt::codecs::DecodedFrame& frame) {
  const qt::codecs::PictureView view = frame.view();
  Picture picture{frame.tag(), view.width, view.height, {}};
  for (int plane = 0; plane < 3 && view.planes[plane]; ++plane) {
    const int rows = plane == 0 ? view.height : (view.height + 1) / 2;
    const int columns = plane == 0 ? view.width : (view.width + 1) / 2;
    for (int y = 0; y < rows; ++y)
      picture.bytes.insert(picture.bytes.end(), view.planes[plane] + y * view.strides[plane],
                           view.planes[plane] + y * view.strides[plane] + columns);
  }
  return picture;
}

constexpr int kWidth = 64, kHeight = 48;

// Decodes `samples` from `first`, tagged by their index, on `threads`; with
// `resetAfter`, the decoder is reset once that many are in and the rest go
// in afresh.
std::vector<Picture> decodeAll(const std::vector<std::vector<uint8_t>>& samples, const char* threads,
                               size_t resetAfter = 0) {
  setThreads(threads);
  qt::codecs::VideoDecoderSetup setup;
  setup.format = fourcc("jpeg");
  setup.width = kWidth;
  setup.height = kHeight;
  std::unique_ptr<qt::codecs::VideoDecoder> decoder;
  EXPECT_EQ(qt::codecs::VideoDecoder::open(setup, decoder), noErr);
  std::vector<Picture> pictures;
  if (!decoder) return pictures;
  std::deque<qt::codecs::DecodedFrame> out;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (resetAfter && i == resetAfter) {
      decoder->reset();
      out.clear();
      pictures.clear();
    }
    uint8_t* buffer = decoder->sampleBuffer(samples[i].size());
    EXPECT_NE(buffer, nullptr);
    if (!buffer) break;
    std::memcpy(buffer, samples[i].data(), samples[i].size());
    (void)decoder->decode(int64_t(i), true, out);
  }
  decoder->drain(out);
  for (const auto& frame : out) pictures.push_back(pictureOf(frame));
  return pictures;
}

TEST(JpegFrameThreadsTest, SeveralThreadsGiveThePicturesOfOne) {
  std::vector<std::vector<uint8_t>> samples;
  for (int i = 0; i < 14; ++i) samples.push_back(jpegPicture(kWidth, kHeight, AV_PIX_FMT_YUVJ420P, i));
  samples[3].resize(samples[3].size() / 2);                     // cut: FFmpeg conceals what is missing
  samples[6] = jpegPicture(32, 24, AV_PIX_FMT_YUVJ420P, 6);     // another size: FFmpeg's
  samples[8] = jpegPicture(kWidth, kHeight, AV_PIX_FMT_YUVJ422P, 8);
  samples[10].assign(samples[10].size(), 0);                    // no picture at all
  const std::vector<Picture> one = decodeAll(samples, "1");
  ASSERT_EQ(one.size(), 13u);  // all but the one without a picture
  // Reset with pictures under way: only what comes after it comes out.
  const std::vector<Picture> oneReset = decodeAll(samples, "1", 3);
  ASSERT_EQ(oneReset.size(), 10u);
  EXPECT_EQ(oneReset.front().tag, 3);
  for (const char* threads : {"2", "4", "13"}) {
    EXPECT_EQ(decodeAll(samples, threads), one) << threads << " threads";
    EXPECT_EQ(decodeAll(samples, threads, 3), oneReset) << threads << " threads, reset";
  }
  setThreads("");
}

}  // namespace
