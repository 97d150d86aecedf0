// SPDX-License-Identifier: LGPL-2.1-or-later
// The Sorenson Video 3 encoder against FFmpeg's svq3 decoder: every frame it
// decodes is, to the bit, the picture the encoder reconstructed (so predicted
// frames build on exactly what the decoder holds), at every kind of size and
// key-frame rate, and close to the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/svq3_encoder.h"

namespace {

using qt::codecs::CodecContextPtr;
using qt::codecs::FramePtr;
using qt::codecs::PacketPtr;
using qt::codecs::svq3::Encoder;
using qt::codecs::svq3::Plane;

// FFmpeg's decoder, given the description atom's body as QuickTime readers pass it.
class Decoder {
 public:
  explicit Decoder(const std::vector<uint8_t>& atom) {
    context_.reset(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_SVQ3)));
    const size_t body = atom.size() - 8;
    context_->extradata = static_cast<uint8_t*>(av_mallocz(body + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context_->extradata, atom.data() + 8, body);
    context_->extradata_size = int(body);
    context_->thread_count = 1;
    opened_ = avcodec_open2(context_.get(), nullptr, nullptr) == 0;
  }
  bool opened() const { return opened_; }
  int width() const { return context_->width; }
  int height() const { return context_->height; }
  // The picture of one frame, or null.
  const AVFrame* decode(const std::vector<uint8_t>& data) {
    PacketPtr packet(av_packet_alloc());
    if (av_new_packet(packet.get(), int(data.size())) < 0) return nullptr;
    std::memcpy(packet->data, data.data(), data.size());
    if (avcodec_send_packet(context_.get(), packet.get()) < 0) return nullptr;
    av_frame_unref(frame_.get());
    return avcodec_receive_frame(context_.get(), frame_.get()) == 0 ? frame_.get() : nullptr;
  }

 private:
  CodecContextPtr context_;
  FramePtr frame_{av_frame_alloc()};
  bool opened_ = false;
};

// A '2vuy' picture: a pattern that moves by a few pixels a frame, and noise.
std::vector<uint8_t> movingPicture(int width, int height, int index, ptrdiff_t rowBytes) {
  std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(height));
  uint32_t noise = 12345u + uint32_t(index);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const double u = (x + 3 * index) / 5.0, v = (y + 2 * index) / 7.0;
      uint8_t* pixel = pixels.data() + y * rowBytes + 2 * x;
      pixel[1] = uint8_t(120 + 70 * std::sin(u) * std::cos(v) + (noise >> 29));
      pixel[0] = uint8_t(x % 2 == 0 ? 128 + 40 * std::sin(u + v) : 128 + 30 * std::cos(u - v));
    }
  return pixels;
}

// Compares one plane of the decoder's frame with the encoder's reconstruction.
bool samePlane(const AVFrame& frame, int index, const Plane& plane, int width, int height) {
  for (int y = 0; y < height; ++y)
    if (std::memcmp(frame.data[index] + ptrdiff_t(y) * frame.linesize[index], plane.row(y), size_t(width)) != 0)
      return false;
  return true;
}

// Luma of the reconstruction against the source, whose video range the encoder widened to full range.
double lumaPsnr(const std::vector<uint8_t>& source, ptrdiff_t rowBytes, const Plane& luma, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double full = (source[size_t(y * rowBytes + 2 * x + 1)] - 16) * 255.0 / 219.0;
      const double d = full - luma.row(y)[x];
      sum += d * d;
    }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * width * height / sum);
}

struct Case {
  int width, height, quantiser, keyFrameRate, frames;
};

TEST(Svq3Encoder, FfmpegDecodesTheEncodersOwnReconstruction) {
  const Case cases[] = {
      {1, 1, 13, 0, 3},     {2, 3, 0, 0, 3},      {17, 9, 13, 2, 5},    {33, 47, 4, 0, 6},
      {64, 48, 13, 3, 7},   {64, 48, 31, 0, 4},   {45, 31, 20, 1, 3},   {100, 70, 9, 0, 5},
      {352, 288, 0, 1, 2},  // frames past 65535 bytes: three bytes of slice length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" + std::to_string(c.quantiser) +
                 " key rate " + std::to_string(c.keyFrameRate));
    Encoder encoder(c.width, c.height, c.quantiser, c.keyFrameRate);
    Decoder decoder(encoder.descriptionAtom());
    ASSERT_TRUE(decoder.opened());
    EXPECT_EQ(decoder.width(), c.width);
    EXPECT_EQ(decoder.height(), c.height);
    const ptrdiff_t rowBytes = 2 * c.width + 6;
    std::vector<uint8_t> frame;
    for (int i = 0; i < c.frames; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const std::vector<uint8_t> source = movingPicture(c.width, c.height, i, rowBytes);
      bool key = false;
      encoder.encode(source.data(), rowBytes, frame, key);
      EXPECT_LE(frame.size(), encoder.maxFrameSize());
      if (c.width * c.height > 100000) {
        EXPECT_GT(frame.size(), 65536u);
      }
      const bool expectedKey = i == 0 || c.keyFrameRate == 1 || (c.keyFrameRate > 1 && i % c.keyFrameRate == 0);
      EXPECT_EQ(key, expectedKey);
      const AVFrame* picture = decoder.decode(frame);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->key_frame != 0, key);
      const auto& r = encoder.reconstruction();
      const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
      ASSERT_TRUE(samePlane(*picture, 0, r.luma, c.width, c.height));
      ASSERT_TRUE(samePlane(*picture, 1, r.cb, cw, ch));
      ASSERT_TRUE(samePlane(*picture, 2, r.cr, cw, ch));
      if (c.quantiser <= 13) {
        EXPECT_GT(lumaPsnr(source, rowBytes, r.luma, c.width, c.height), 36);
      }
    }
  }
}

}  // namespace
