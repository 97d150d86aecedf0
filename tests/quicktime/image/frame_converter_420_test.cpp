// SPDX-License-Identifier: LGPL-2.1-or-later
// Decoded pictures straight into the host's 4:2:0 give the bytes of the two
// steps they stand for: drawing into '2vuy', then converting the pixels. Per
// decoder output format, at sizes from one pixel up, on one thread and on
// several.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/codecs/picture_scaler.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/frame_converter_420.h"
#include "quicktime/image/picture_drawing.h"
#include "quicktime/image/sample_ranges.h"
#include "reader/frame_conversion.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

using qt::codecs::PictureView;

// A picture of random samples in the decoder's format `name`, rows padded
// as the decoders pad them.
struct RandomPicture {
  std::vector<uint8_t> memory;
  PictureView view;

  // `withinDepth`: samples of 9 to 15 bits in 16-bit words kept to their
  // depth, as decoders give them.
  RandomPicture(const char* name, int width, int height, std::mt19937& random, bool withinDepth = false) {
    const AVPixelFormat format = av_get_pix_fmt(name);
    int strides[4] = {};
    EXPECT_GE(av_image_fill_linesizes(strides, format, FFALIGN(width, 32)), 0) << name;
    size_t sizes[4] = {};
    ptrdiff_t wide[4] = {strides[0], strides[1], strides[2], strides[3]};
    EXPECT_GE(av_image_fill_plane_sizes(sizes, format, height, wide), 0) << name;
    memory.resize(sizes[0] + sizes[1] + sizes[2] + sizes[3] + 64);
    for (uint8_t& byte : memory) byte = uint8_t(random());
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int depth = desc->comp[0].depth;
    if (withinDepth && depth > 8 && depth < 16 && !(desc->flags & AV_PIX_FMT_FLAG_BE))
      for (size_t i = 1; i < memory.size(); i += 2) memory[i] &= uint8_t((1 << (depth - 8)) - 1);
    view.pixelFormat = format;
    view.layout = qt::codecs::layoutOf(format);
    view.fullRange = qt::codecs::isJpegRangeFormat(format);
    view.width = width;
    view.height = height;
    uint8_t* plane = memory.data();
    for (int i = 0; i < 4; ++i) {
      view.planes[i] = sizes[i] ? plane : nullptr;
      view.strides[i] = strides[i];
      plane += sizes[i];
    }
  }
};

// Formats the decoders give: planar Y'CbCr of every subsampling at 8 to 12
// bits (4:1:0 'SVQ1', 4:1:1 DV, 4:4:4 12-bit ProRes 4444), full range
// (JPEG), packed 4:2:2, RGB of 1 to 16 bits a component ('rle ', 'png ',
// 'cvid', 'rpza', 'r210'), palettes ('smc ', '8BPS') and grey.
const char* const kFormats[] = {
    "yuv420p",  "yuvj420p", "yuv422p",     "yuvj422p",    "yuv444p",     "yuvj444p", "yuv422p10le",
    "yuv444p10le", "yuva444p10le", "yuv444p12le", "yuva444p12le", "uyvy422", "yuyv422",  "yuv410p",
    "yuv411p",  "yuv420p10le", "nv12",     "rgb24",       "bgr24",       "argb",     "rgba", "abgr", "bgra", "bgr0",
    "rgb555be", "rgb555le", "rgb565le", "rgb565be", "rgb48be",     "gbrp10le",    "gbrp12le", "pal8",     "gray",
    "monow",    "monob",
};

// The last is large enough to be split over threads, by libswscale and by
// the plain copies; too slow for valgrind, which sees the same code at the
// smaller sizes.
const int kSizes[][2] = {{1, 1},   {2, 1},   {1, 2},   {2, 2},    {3, 5}, {17, 13},
                         {16, 14}, {33, 17}, {64, 48}, {161, 120},
#ifndef QTPLUGIN_UNDER_VALGRIND
                         {2049, 1025},
#endif
};

TEST(FrameConverter420Test, GivesTheBytesOfDrawingAndConverting) {
  std::mt19937 random(7);
  for (const char* name : kFormats)
    for (const auto& size : kSizes) {
      const int w = size[0], h = size[1];
      const RandomPicture picture(name, w, h, random);
      const std::string where = std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h);
      qt::FrameConverter420 converter;
      ASSERT_TRUE(qt::FrameConverter420::converts(picture.view)) << where;
      std::vector<uint8_t> pixels(size_t(w) * 2 * size_t(h));
      converter.setThreads(1);
      ASSERT_EQ(converter.draw(picture.view, qt::worldTarget(pixels.data(), long(w) * 2, 0, 0, w, h)), noErr)
          << where;
      // Odd sizes leave bytes of the frame that no plane covers: both start alike.
      std::vector<uint8_t> expected(size_t(frameSize420(w, h)), 0xA5);
      convert2vuyTo420(pixels.data(), ptrdiff_t(w) * 2, w, h, expected.data());
      for (int threads : {1, 3}) {
        converter.setThreads(threads);
        std::vector<uint8_t> frame(expected.size() + 1, 0xA5);  // one byte more, which stays
        ASSERT_EQ(converter.convert(picture.view, qt::hostFrame420(frame.data(), w, h)), noErr) << where;
        EXPECT_EQ(frame.back(), 0xA5) << where;
        frame.pop_back();
        EXPECT_EQ(frame, expected) << where << " on " << threads << " threads";
      }
    }
}

// The RGB layouts that have loops of their own draw the '2vuy' bytes that
// libswscale draws, at every width from one pixel up (the halving filter's
// edges differ with the width) and on threads. libswscale pairs the odd last
// pixel of packed words with the one past the row, ours with itself: that
// pixel's Cb, which no 4:2:0 sample takes, is left out.
TEST(FrameConverter420Test, RgbPicturesGetLibswscalesBytes) {
  std::mt19937 random(11);
  std::vector<std::pair<int, int>> sizes;
  for (int w = 1; w <= 40; ++w) sizes.emplace_back(w, 1 + w % 3);
  for (const auto& size : kSizes) sizes.emplace_back(size[0], size[1]);
#ifndef QTPLUGIN_UNDER_VALGRIND
  sizes.emplace_back(1920, 6);
#endif
  // Whether libswscale makes the format's chroma from pixel pairs, or from
  // full chroma through its halving filter.
  const std::pair<const char*, bool> formats[] = {
      {"rgb555le", true}, {"rgb555be", true}, {"rgb565le", true}, {"rgb565be", true},  {"rgb24", true},
      {"bgr24", true},    {"argb", true},     {"rgba", true},     {"abgr", true},      {"bgra", true},
      {"0rgb", true},     {"bgr0", true},     {"gbrp10le", false}, {"gbrp12le", false}, {"pal8", false},
  };
  for (const auto& [name, pairs] : formats)
    for (const auto& [w, h] : sizes) {
      const RandomPicture picture(name, w, h, random, true);
      const std::string where = std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h);
      std::vector<uint8_t> expected(size_t(w) * 2 * size_t(h));
      qt::codecs::PictureScaler scaler;
      ASSERT_EQ(scaler.convert(picture.view, qt::worldTarget(expected.data(), long(w) * 2, 0, 0, w, h)), noErr)
          << where;
      for (int threads : {1, 3}) {
        qt::FrameConverter420 converter;
        converter.setThreads(threads);
        std::vector<uint8_t> pixels(expected.size());
        ASSERT_EQ(converter.draw(picture.view, qt::worldTarget(pixels.data(), long(w) * 2, 0, 0, w, h)), noErr)
            << where;
        if (w % 2 == 1 && pairs)
          for (int y = 0; y < h; ++y) pixels[size_t(y) * 2 * w + 2 * (w - 1)] = expected[size_t(y) * 2 * w + 2 * (w - 1)];
        ASSERT_EQ(pixels, expected) << where << " on " << threads << " threads";
      }
    }
}

// The squeeze of full range into video range is the rounded quotient, for
// every sample.
TEST(FrameConverter420Test, FullRangeSamplesAreSqueezedToTheRoundedQuotient) {
  for (uint32_t v = 0; v < 256; ++v) {
    EXPECT_EQ(qt::FromFullRange::luma(v), 16 + (v * 219 + 127) / 255) << v;
    EXPECT_EQ(qt::FromFullRange::chroma(v), 16 + (v * 224 + 127) / 255) << v;
  }
}

}  // namespace
